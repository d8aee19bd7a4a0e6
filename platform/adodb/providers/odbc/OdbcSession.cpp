#include "platform/adodb/providers/odbc/OdbcSession.h"

#include <sqlext.h>

#include "platform/adodb/providers/odbc/OdbcError.h"

namespace adodb::odbc {

OdbcSession::OdbcSession(const std::string& connectionString)
    : env_(SQL_HANDLE_ENV, SQL_NULL_HANDLE) {
    checkOdbc(SQLSetEnvAttr(env_.get(), SQL_ATTR_ODBC_VERSION,
                            reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0),
              SQL_HANDLE_ENV, env_.get(), "SQLSetEnvAttr");
    dbc_ = OdbcHandle(SQL_HANDLE_DBC, env_.get());
    // The output buffer is not asked for: it would hold the completed string,
    // password included, and nothing here needs it.
    SQLRETURN rc = SQLDriverConnect(
        dbc_.get(), nullptr,
        reinterpret_cast<SQLCHAR*>(const_cast<char*>(connectionString.c_str())),
        SQL_NTS, nullptr, 0, nullptr,
        SQL_DRIVER_NOPROMPT);
    checkOdbc(rc, SQL_HANDLE_DBC, dbc_.get(), "SQLDriverConnect");
}

OdbcSession::~OdbcSession() {
    if (!autocommit_) {
        SQLEndTran(SQL_HANDLE_DBC, dbc_.get(), SQL_ROLLBACK);
    }
    SQLDisconnect(dbc_.get());
}

void OdbcSession::setAutocommit(bool on) {
    SQLULEN value = on ? SQL_AUTOCOMMIT_ON : SQL_AUTOCOMMIT_OFF;
    checkOdbc(SQLSetConnectAttr(dbc_.get(), SQL_ATTR_AUTOCOMMIT,
                                reinterpret_cast<SQLPOINTER>(value), SQL_IS_UINTEGER),
              SQL_HANDLE_DBC, dbc_.get(), "SQLSetConnectAttr(SQL_ATTR_AUTOCOMMIT)");
    autocommit_ = on;
}

}  // namespace adodb::odbc
