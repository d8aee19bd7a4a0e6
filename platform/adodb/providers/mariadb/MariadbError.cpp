/*
 * Turns a failed Connector/C call into an exception: the public constructors read message,
 * SQLSTATE and native code from the handle and pass them to the private one, which also derives
 * the error kind. The handle is read at construction, so the error has to be built before another
 * call on that handle replaces its diagnostics.
 */
#include "platform/adodb/providers/mariadb/MariadbError.h"

#include <errmsg.h>

#include "platform/adodb/driver/MariadbServerErrors.h"
#include "platform/adodb/driver/SqlState.h"

namespace adodb {

namespace {

// Goes from the most specific source to the most general: a code the server table knows wins even
// where its SQLSTATE would give another kind.
DatabaseErrorKind kindOf(unsigned code, const std::string& sqlState)
{
    // What MariaDB reports apart from the standard SQLSTATEs first.
    if (const std::optional<DatabaseErrorKind> kind = mariadbServerErrorKind(code))
        return *kind;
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
    // Narrower than the range in kindOf: a refused connect, CR_CONN_HOST_ERROR, lies in that range
    // but yields false here.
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
