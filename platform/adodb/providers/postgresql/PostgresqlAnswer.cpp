#include "platform/adodb/providers/postgresql/PostgresqlAnswer.h"

#include <cerrno>
#include <poll.h>
#include <sys/socket.h>

#include "platform/adodb/driver/ServerTimeouts.h"
#include "platform/adodb/providers/postgresql/PostgresqlError.h"

namespace adodb {

short awaitSocket(PGconn* connection, short events, unsigned seconds, const std::string& context)
{
    pollfd socket{PQsocket(connection), events, 0};
    const int waitMs = seconds > 0 ? static_cast<int>(seconds * 1000) : -1;
    int ready;
    while ((ready = poll(&socket, 1, waitMs)) < 0) {
        if (errno != EINTR)
            throw postgresqlError(context, connection);
    }
    if (ready == 0) {
        shutdown(PQsocket(connection), SHUT_RDWR);
        PQconsumeInput(connection);
        throw unansweredError(context, seconds);
    }
    return socket.revents;
}

void awaitResult(PGconn* connection, unsigned seconds, const std::string& context)
{
    while (PQisBusy(connection)) {
        awaitSocket(connection, POLLIN, seconds, context);
        if (PQconsumeInput(connection) != 1)
            return;  // PQgetResult reports the loss without waiting
    }
}

PostgresqlResultHandle collectResult(PGconn* connection, int sent, unsigned seconds,
                                     const std::string& context)
{
    if (sent != 1)
        return nullptr;
    PostgresqlResultHandle kept;
    for (;;) {
        awaitResult(connection, seconds, context);
        PostgresqlResultHandle result(PQgetResult(connection));
        if (!result)
            return kept;
        const ExecStatusType status = PQresultStatus(result.get());
        if (!kept || PQresultStatus(kept.get()) != PGRES_FATAL_ERROR)
            kept = std::move(result);
        // A COPY or a lost connection ends the answer: libpq would repeat it.
        if (status == PGRES_COPY_IN || status == PGRES_COPY_OUT || status == PGRES_COPY_BOTH ||
            PQstatus(connection) == CONNECTION_BAD)
            return kept;
    }
}

}  // namespace adodb
