#pragma once

#include <string_view>

#include <libpq-fe.h>

#include "platform/sysutils/DatabaseError.h"

namespace adodb {

// A failure reported by the server or by libpq: the server's message, its
// detail and its SQLSTATE where the server sent them, else libpq's own text.
// The kind comes from the SQLSTATE's class; a failure without one (libpq's
// own) is of kind Connection when the connection is gone. PostgreSQL has no
// native code.
// A failed command; result may be null (libpq could not even make one).
[[nodiscard]] EDatabaseError postgresqlError(std::string_view context, const PGresult* result,
                                             const PGconn* connection);
// A failure of the connection itself.
[[nodiscard]] EDatabaseError postgresqlError(std::string_view context, const PGconn* connection);

}  // namespace adodb
