#pragma once

#include <string>

#include <libpq-fe.h>

#include "platform/adodb/providers/postgresql/PostgresqlHandle.h"

namespace adodb {

// Waiting for the server with a bound on its silence (0 seconds: none). A
// server that stays silent past it is given up: the socket is shut, so that
// libpq and every later use of the connection see the connection as lost, and
// unansweredError is thrown with context.

// Waits until the socket is ready for one of events and answers which came.
short awaitSocket(PGconn* connection, short events, unsigned seconds, const std::string& context);

// Waits until libpq holds the next result, so that PQgetResult does not block.
void awaitResult(PGconn* connection, unsigned seconds, const std::string& context);

// What PQexec would answer for the command just sent with one of the PQsend
// functions (sent: what it returned): every result is read, and the last
// is kept unless a failure came before it. Null when nothing could be sent.
PostgresqlResultHandle collectResult(PGconn* connection, int sent, unsigned seconds,
                                     const std::string& context);

}  // namespace adodb
