#pragma once

#include <memory>

#include <libpq-fe.h>

namespace adodb {

// The libpq objects, each freed by its own call when its owner goes.
struct PostgresqlConnDeleter {
    void operator()(PGconn* connection) const { PQfinish(connection); }
};
struct PostgresqlResultDeleter {
    void operator()(PGresult* result) const { PQclear(result); }
};
using PostgresqlConnHandle = std::unique_ptr<PGconn, PostgresqlConnDeleter>;
using PostgresqlResultHandle = std::unique_ptr<PGresult, PostgresqlResultDeleter>;

}  // namespace adodb
