#include "platform/adodb/providers/mariadb/MariadbError.h"

#include <errmsg.h>
#include <mysqld_error.h>

#include "platform/adodb/driver/SqlState.h"

namespace adodb {

namespace {

DatabaseErrorKind kindOf(unsigned code, const std::string& sqlState)
{
    // What MariaDB reports apart from the standard SQLSTATEs first.
    switch (code) {
    case ER_LOCK_WAIT_TIMEOUT:
        return DatabaseErrorKind::Busy;
    case ER_LOCK_DEADLOCK:  // a Galera certification failure says the same
        return DatabaseErrorKind::Serialization;
    case ER_OPTION_PREVENTS_STATEMENT:  // read_only
    case ER_CANT_EXECUTE_IN_READ_ONLY_TRANSACTION:
        return DatabaseErrorKind::ReadOnly;
    case ER_ACCESS_DENIED_ERROR:
    case ER_DBACCESS_DENIED_ERROR:
    case ER_BAD_DB_ERROR:
    case ER_CONNECTION_KILLED:
    case ER_UNKNOWN_COM_ERROR:  // a Galera node that is not ready (WSREP has not yet prepared node)
        return DatabaseErrorKind::Connection;
    default:
        break;
    }
    // The client's own failures are all about the link.
    if ((code >= CR_MIN_ERROR && code <= CR_MAX_ERROR) || code == CR_ERR_NET_READ ||
        code == CR_ERR_NET_WRITE)
        return DatabaseErrorKind::Connection;
    return sqlStateKind(sqlState);
}

}  // namespace

MariadbError::MariadbError(const std::string& context, const char* message, const char* sqlState,
                           unsigned nativeCode)
    : EDatabaseError(kindOf(nativeCode, sqlState), context,
                     *message != '\0' ? message : "unknown error", sqlState, nativeCode)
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
    switch (nativeCode()) {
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
