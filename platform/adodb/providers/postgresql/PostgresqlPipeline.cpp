#include "platform/adodb/providers/postgresql/PostgresqlPipeline.h"

#include <cerrno>
#include <poll.h>
#include <sys/socket.h>

#include "platform/adodb/providers/postgresql/PostgresqlHandle.h"

namespace adodb {

PostgresqlPipeline::PostgresqlPipeline(PGconn* connection, int statementTimeoutMs)
    : connection_(connection),
      waitMs_(statementTimeoutMs > 0 ? statementTimeoutMs + graceMs : defaultWaitMs)
{
}

void PostgresqlPipeline::enter()
{
    if (PQenterPipelineMode(connection_) != 1)
        throw postgresqlError("Cannot enter pipeline mode", connection_);
    if (PQsetnonblocking(connection_, 1) != 0) {
        PQexitPipelineMode(connection_);
        throw postgresqlError("Cannot make the connection non-blocking", connection_);
    }
    active_ = true;
    sent_ = 0;
    answered_ = 0;
    resultTaken_ = false;
}

void PostgresqlPipeline::send(const std::string& name, const std::vector<const char*>& values,
                              long long number)
{
    if (!active_) {
        enter();
        firstNumber_ = number;
    }
    if (PQsendQueryPrepared(connection_, name.c_str(), static_cast<int>(values.size()),
                            values.data(), nullptr, nullptr, 0) != 1) {
        if (PQstatus(connection_) == CONNECTION_BAD)
            lost();
        EDatabaseError refused = postgresqlError("Cannot queue the execution", connection_);
        drain();
        throw refused;
    }
    ++sent_;
    if (sent_ % flushEvery == 0) {
        if (PQsendFlushRequest(connection_) != 1)
            lost();
        exchange(false);
    }
    while (!failure_ && sent_ - answered_ >= maxUnanswered)
        exchange(true);
    if (failure_)
        drain();
}

void PostgresqlPipeline::exchange(bool wait)
{
    const int pending = PQflush(connection_);
    if (pending < 0)
        lost();
    // A flush that could not send everything reads what has come meanwhile;
    // waiting on the socket for data libpq already holds would wait forever.
    if (wait && PQisBusy(connection_)) {
        pollfd socket{PQsocket(connection_), POLLIN, 0};
        if (pending == 1)
            socket.events |= POLLOUT;
        int ready;
        while ((ready = poll(&socket, 1, waitMs_)) < 0) {
            if (errno != EINTR)
                lost();
        }
        if (ready == 0)
            silent();
    }
    if (PQconsumeInput(connection_) != 1)
        lost();
    while ((answered_ < sent_ || resultTaken_ || syncing_) && !PQisBusy(connection_))
        take(PQgetResult(connection_));
}

void PostgresqlPipeline::take(PGresult* raw)
{
    const PostgresqlResultHandle result(raw);
    if (!result) {
        resultTaken_ = false;
        return;
    }
    switch (PQresultStatus(result.get())) {
    case PGRES_PIPELINE_SYNC:
        syncing_ = false;
        return;
    case PGRES_FATAL_ERROR:
        if (!failure_)
            failure_.emplace(postgresqlError("Execution " +
                                                 std::to_string(firstNumber_ + answered_) +
                                                 " of the transaction failed",
                                             result.get(), connection_));
        break;
    default:  // done, or skipped after a failure (PGRES_PIPELINE_ABORTED)
        break;
    }
    ++answered_;
    resultTaken_ = true;
}

void PostgresqlPipeline::finish()
{
    if (PQpipelineSync(connection_) != 1)
        lost();
    syncing_ = true;
    while (syncing_)
        exchange(true);
    // Every answer is in: the pipeline is empty and libpq may leave it.
    if (PQexitPipelineMode(connection_) != 1 || PQsetnonblocking(connection_, 0) != 0)
        throw postgresqlError("Cannot leave pipeline mode", connection_);
    active_ = false;
}

void PostgresqlPipeline::drain()
{
    if (!active_)
        return;
    finish();
    if (failure_) {
        const EDatabaseError failure = std::move(*failure_);
        failure_.reset();
        throw failure;
    }
}

void PostgresqlPipeline::discard()
{
    if (!active_)
        return;
    finish();
    failure_.reset();
}

// A server that stops answering (stopped, or its host gone without a word)
// would keep the caller waiting for ever: the socket is shut, so libpq and
// every later use of the connection see it as lost.
void PostgresqlPipeline::silent()
{
    const long long unanswered = sent_ - answered_;
    shutdown(PQsocket(connection_), SHUT_RDWR);
    PQconsumeInput(connection_);
    active_ = false;
    syncing_ = false;
    failure_.reset();
    throw postgresqlError(
        "The PostgreSQL server sent no answer for " + std::to_string(waitMs_ / 1000) + " s with " +
            std::to_string(unanswered) + " executions queued; the connection is closed",
        connection_);
}

void PostgresqlPipeline::lost()
{
    // The connection and its transaction are gone; what the server said last
    // (for example that it is shutting down) tells more than libpq's text.
    active_ = false;
    syncing_ = false;
    if (failure_) {
        const EDatabaseError failure = std::move(*failure_);
        failure_.reset();
        throw failure;
    }
    throw postgresqlError("The connection to the server was lost with " +
                              std::to_string(sent_ - answered_) + " executions queued",
                          connection_);
}

}  // namespace adodb
