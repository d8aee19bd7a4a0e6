#include "platform/adodb/providers/mariadb/MariadbError.h"

#include <errmsg.h>

namespace adodb {

namespace {

std::string describe(const std::string& context, const std::string& message,
                     const std::string& sqlState, unsigned nativeCode)
{
    return context + ": " + (message.empty() ? "unknown error" : message) + " (SQLSTATE " +
           sqlState + ", native error " + std::to_string(nativeCode) + ")";
}

}  // namespace

MariadbError::MariadbError(const std::string& context, const std::string& message,
                           std::string sqlState, unsigned nativeCode)
    : Exception(describe(context, message, sqlState, nativeCode)),
      sqlState_(std::move(sqlState)),
      nativeCode_(nativeCode)
{
}

MariadbError::MariadbError(const std::string& context, MYSQL* connection)
    : MariadbError(context, mysql_error(connection), mysql_sqlstate(connection),
                   mysql_errno(connection))
{
}

MariadbError::MariadbError(const std::string& context, MYSQL_STMT* statement)
    : MariadbError(context, mysql_stmt_error(statement), mysql_stmt_sqlstate(statement),
                   mysql_stmt_errno(statement))
{
}

bool MariadbError::connectionLost() const
{
    switch (nativeCode_) {
    case CR_SERVER_GONE_ERROR:
    case CR_SERVER_LOST:
    case CR_ERR_NET_READ:
    case CR_ERR_NET_WRITE:
        return true;
    default:
        return false;
    }
}

}  // namespace adodb
