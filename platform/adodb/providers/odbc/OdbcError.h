#pragma once

#include <sql.h>

#include <string>

namespace adodb::odbc {

// Every diagnostic record of a handle, one per line: SQLSTATE, native code and
// the driver's text. Empty when the handle holds none.
std::string odbcDiagnostics(SQLSMALLINT handleType, SQLHANDLE handle);

// Throws Exception naming the failed call and carrying every diagnostic record.
[[noreturn]] void throwOdbcError(SQLRETURN rc, SQLSMALLINT handleType, SQLHANDLE handle,
                                 const char* call);

// Throws as above unless rc reports success (with or without information).
inline void checkOdbc(SQLRETURN rc, SQLSMALLINT handleType, SQLHANDLE handle,
                      const char* call) {
    if (!SQL_SUCCEEDED(rc)) {
        throwOdbcError(rc, handleType, handle, call);
    }
}

}  // namespace adodb::odbc
