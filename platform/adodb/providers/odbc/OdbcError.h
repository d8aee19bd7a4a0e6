#pragma once

#include <sql.h>

#include <string>
#include <string_view>

#include "platform/sysutils/DatabaseError.h"

namespace adodb {

// What the native code of a driver's diagnostic record means, where the
// provider knows the driver.
enum class OdbcNativeCodes {
    DriverOwn,          // nothing the provider can read
    SqliteResultCodes,  // Christian Werner's SQLite drivers: sqlite3's result code
    MariadbErrorCodes,  // MariaDB Connector/ODBC: the server's error number
};

// The diagnostic records of a handle as one failure: the texts of every record
// on one line, the SQLSTATE and native code of the first, which the driver
// manager ranks highest.
struct OdbcDiagnostics {
    std::string text;
    std::string sqlState;
    long long nativeCode = 0;
};
[[nodiscard]] OdbcDiagnostics odbcDiagnostics(SQLRETURN rc, SQLSMALLINT handleType,
                                              SQLHANDLE handle);

// The kind from the SQLSTATE; from the native code when the driver reports
// every failure as the general error HY000 and its native codes are known.
[[nodiscard]] DatabaseErrorKind odbcErrorKind(std::string_view sqlState, long long nativeCode,
                                              OdbcNativeCodes codes);

// The failure a call on handle reported with rc, context saying what was
// being done.
[[nodiscard]] EDatabaseError odbcError(SQLRETURN rc, SQLSMALLINT handleType, SQLHANDLE handle,
                                       std::string_view context,
                                       OdbcNativeCodes codes = OdbcNativeCodes::DriverOwn);

// Throws odbcError unless rc reports success (with or without information).
inline void checkOdbc(SQLRETURN rc, SQLSMALLINT handleType, SQLHANDLE handle,
                      std::string_view context, OdbcNativeCodes codes = OdbcNativeCodes::DriverOwn)
{
    if (!SQL_SUCCEEDED(rc))
        throw odbcError(rc, handleType, handle, context, codes);
}

}  // namespace adodb
