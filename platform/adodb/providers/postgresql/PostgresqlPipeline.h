#pragma once

#include <optional>
#include <string>
#include <vector>

#include <libpq-fe.h>

#include "platform/adodb/providers/postgresql/PostgresqlError.h"

namespace adodb {

// Executions of prepared statements that return no rows, sent in libpq's
// pipeline mode without waiting for each answer. The socket is non-blocking and
// at most maxUnanswered executions are unanswered at a time, so neither side's
// buffers can fill up and stall the other. The first failure is kept with the
// number of its execution and raised once known; after it the server skips the
// rest until the pipeline is drained, and the transaction is spoiled.
class PostgresqlPipeline {
public:
    // Answers are waited for at most statementTimeoutMs and a grace period, or
    // defaultWaitMs without a statement timeout; then the connection is given
    // up for lost.
    PostgresqlPipeline(PGconn* connection, int statementTimeoutMs);

    bool active() const { return active_; }

    // Queues one execution, number of its transaction. Raises the failure of an
    // earlier one, or a lost connection, after draining.
    void send(const std::string& name, const std::vector<const char*>& values, long long number);
    // Waits for every queued execution and leaves pipeline mode. Raises the
    // first failure among them.
    void drain();
    // Waits for every queued execution and leaves pipeline mode, ignoring their
    // failures: the transaction they belong to is being thrown away. Raises only
    // a lost connection.
    void discard();

private:
    static constexpr long long maxUnanswered = 1024;
    static constexpr long long flushEvery = 128;  // asks the server to send its answers
    static constexpr int defaultWaitMs = 300000;
    static constexpr int graceMs = 10000;

    void enter();
    // Sends what libpq holds and takes the answers that have come; with wait,
    // first waits until the socket can be read or written.
    void exchange(bool wait);
    void take(PGresult* result);
    void finish();
    [[noreturn]] void lost();
    [[noreturn]] void silent();

    PGconn* connection_;
    int waitMs_;  // the longest silence while answers are due
    bool active_ = false;
    long long sent_ = 0;         // executions queued in this pipeline
    long long answered_ = 0;     // of them, answered
    long long firstNumber_ = 0;  // the number of the pipeline's first execution
    bool resultTaken_ = false;   // the current execution's result came; its end is next
    bool syncing_ = false;       // the end of the pipeline is asked for and not yet answered
    std::optional<EDatabaseError> failure_;
};

}  // namespace adodb
