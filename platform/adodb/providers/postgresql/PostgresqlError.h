#pragma once

#include <string>

#include <libpq-fe.h>

#include "platform/sysutils/Exception.h"

namespace adodb {

// A failure reported by libpq or by the server: the server's message, its
// detail and its SQLSTATE where the server sent them, else libpq's own text.
class PostgresqlError : public Exception {
public:
    // A failed command. result may be null (libpq could not even make one).
    PostgresqlError(const std::string& context, const PGresult* result, const PGconn* connection);
    // A failure of the connection itself.
    PostgresqlError(const std::string& context, const PGconn* connection);

    // Empty when the failure did not come from the server.
    const std::string& sqlState() const { return sqlState_; }

private:
    std::string sqlState_;
};

}  // namespace adodb
