#include "platform/adodb/providers/odbc/OdbcSession.h"

#include <sqlext.h>

namespace adodb {

OdbcSession::OdbcSession(const std::string& connectionString)
    : env_(SQL_HANDLE_ENV, SQL_NULL_HANDLE)
{
    checkOdbc(SQLSetEnvAttr(env_.get(), SQL_ATTR_ODBC_VERSION,
                            reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0),
              SQL_HANDLE_ENV, env_.get(), "Cannot set up the ODBC environment");
    dbc_ = OdbcHandle(SQL_HANDLE_DBC, env_.get());
    // The output buffer is not asked for: it would hold the completed string,
    // password included, and nothing here needs it.
    const SQLRETURN rc =
        SQLDriverConnect(dbc_.get(), nullptr,
                         reinterpret_cast<SQLCHAR*>(const_cast<char*>(connectionString.c_str())),
                         SQL_NTS, nullptr, 0, nullptr, SQL_DRIVER_NOPROMPT);
    // Whatever the driver's SQLSTATE, a connection that cannot be made is a
    // connection failure.
    if (!SQL_SUCCEEDED(rc)) {
        OdbcDiagnostics diagnostics = odbcDiagnostics(rc, SQL_HANDLE_DBC, dbc_.get());
        throw EDatabaseError(DatabaseErrorKind::Connection, "Nelze se připojit přes ODBC",
                             diagnostics.text, std::move(diagnostics.sqlState),
                             diagnostics.nativeCode);
    }
    const std::string driverFile = textInfo(SQL_DRIVER_NAME);
    if (driverFile.find("sqlite3odbc") != std::string::npos ||
        driverFile.find("sqliteodbc") != std::string::npos)
        nativeCodes_ = OdbcNativeCodes::SqliteResultCodes;
    else if (driverFile.find("maodbc") != std::string::npos)  // MariaDB Connector/ODBC
        nativeCodes_ = OdbcNativeCodes::MariadbErrorCodes;
}

OdbcSession::~OdbcSession()
{
    if (!autocommit_)
        SQLEndTran(SQL_HANDLE_DBC, dbc_.get(), SQL_ROLLBACK);
    SQLDisconnect(dbc_.get());
}

std::string OdbcSession::textInfo(SQLUSMALLINT type) const
{
    std::string value(256, '\0');
    SQLSMALLINT length = 0;
    checkOdbc(
        SQLGetInfo(dbc_.get(), type, value.data(), static_cast<SQLSMALLINT>(value.size()), &length),
        SQL_HANDLE_DBC, dbc_.get(), "Cannot read the ODBC driver's information");
    value.resize(std::char_traits<char>::length(value.c_str()));
    return value;
}

void OdbcSession::setAutocommit(bool on)
{
    const SQLULEN value = on ? SQL_AUTOCOMMIT_ON : SQL_AUTOCOMMIT_OFF;
    checkOdbc(SQLSetConnectAttr(dbc_.get(), SQL_ATTR_AUTOCOMMIT,
                                reinterpret_cast<SQLPOINTER>(value), SQL_IS_UINTEGER),
              SQL_HANDLE_DBC, dbc_.get(),
              on ? "Cannot switch autocommit on" : "Cannot switch autocommit off", nativeCodes());
    autocommit_ = on;
}

}  // namespace adodb
