#include "platform/adodb/providers/odbc/OdbcError.h"

#include <sqlext.h>

#include <vector>

#include "platform/sysutils/Exception.h"

namespace adodb::odbc {

std::string odbcDiagnostics(SQLSMALLINT handleType, SQLHANDLE handle) {
    std::string text;
    for (SQLSMALLINT record = 1;; ++record) {
        SQLCHAR state[SQL_SQLSTATE_SIZE + 1] = {};
        SQLINTEGER native = 0;
        SQLSMALLINT length = 0;
        std::vector<SQLCHAR> message(512);
        SQLRETURN rc = SQLGetDiagRec(handleType, handle, record, state, &native, message.data(),
                                     static_cast<SQLSMALLINT>(message.size()), &length);
        if (rc == SQL_SUCCESS_WITH_INFO && length >= static_cast<SQLSMALLINT>(message.size())) {
            message.resize(static_cast<std::size_t>(length) + 1);
            rc = SQLGetDiagRec(handleType, handle, record, state, &native, message.data(),
                               static_cast<SQLSMALLINT>(message.size()), &length);
        }
        if (!SQL_SUCCEEDED(rc)) {
            break;
        }
        std::string line = reinterpret_cast<const char*>(message.data());
        while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) {
            line.pop_back();
        }
        if (!text.empty()) {
            text += '\n';
        }
        text += "SQLSTATE " + std::string(reinterpret_cast<const char*>(state)) +
                ", native error " + std::to_string(native) + ": " + line;
    }
    return text;
}

void throwOdbcError(SQLRETURN rc, SQLSMALLINT handleType, SQLHANDLE handle, const char* call) {
    std::string message = std::string("ODBC ") + call + " failed";
    if (rc == SQL_INVALID_HANDLE) {
        throw Exception(message + ": invalid handle");
    }
    std::string diagnostics = odbcDiagnostics(handleType, handle);
    if (diagnostics.empty()) {
        throw Exception(message + " without a diagnostic record (return code " +
                        std::to_string(rc) + ")");
    }
    throw Exception(message + ":\n" + diagnostics);
}

}  // namespace adodb::odbc
