#pragma once

#include <deque>
#include <memory>
#include <string>
#include <vector>

#include <libpq-fe.h>

#include "platform/adodb/providers/postgresql/PostgresqlError.h"
#include "platform/adodb/providers/postgresql/PostgresqlPendingResult.h"

namespace adodb {

// Statements sent in libpq's pipeline mode without waiting for each answer;
// their answers come together when the pipeline is drained, or earlier for one
// whose result a caller waits for. The socket is non-blocking and at most
// maxUnanswered executions are unanswered at a time, so neither side's buffers
// can fill up and stall the other. The first failure is kept and raised once
// known; after it the server skips the rest until the pipeline is drained, and
// the transaction is spoiled.
class PostgresqlPipeline {
public:
    // Answers are waited for at most waitSeconds of silence (0: no bound);
    // then the connection is given up for lost.
    PostgresqlPipeline(PGconn* connection, unsigned waitSeconds);
    ~PostgresqlPipeline();  // results still awaited fail: the connection is going
    PostgresqlPipeline(const PostgresqlPipeline&) = delete;
    PostgresqlPipeline& operator=(const PostgresqlPipeline&) = delete;

    bool active() const { return active_; }
    // Whether a failure among the queued executions is known.
    bool failed() const { return failure_ != nullptr; }

    // Queues one execution of a prepared statement, number of its transaction,
    // whose answer only counts for its failure. Raises the failure of an
    // earlier one, or a lost connection, after draining.
    void send(const std::string& name, const std::vector<const char*>& values, long long number);
    // Queues one execution whose answer is kept; its failure is raised as
    // context says. Raises only what send() raises before queuing.
    std::shared_ptr<PostgresqlPendingResult>
    sendKept(const std::string& name, const std::vector<const char*>& values, const char* context);
    // Queues the prepared statement of that name, one without parameters
    // (BEGIN, COMMIT), whose answer is kept; a failure it brings to light
    // waits for drain() or discard().
    std::shared_ptr<PostgresqlPendingResult> sendCommand(const char* name, const char* context);
    // Waits until the answer of pending has come.
    void await(const PostgresqlPendingResult& pending);
    // Waits for every queued execution and leaves pipeline mode. Raises the
    // first failure among them unless a kept answer has raised it already.
    void drain();
    // A kept answer's failure, marked as raised. A pipeline whose failure the
    // caller has seen ends before anything more is sent, so that later
    // statements get the server's own answer for a spoiled transaction.
    static const EDatabaseError& raise(PostgresqlPendingResult& pending);
    // Waits for every queued execution and leaves pipeline mode, ignoring their
    // failures: the transaction they belong to is being thrown away. Raises only
    // a lost connection.
    void discard();

private:
    static constexpr long long maxUnanswered = 1024;
    static constexpr long long flushEvery = 128;  // asks the server to send its answers

    struct Sent {
        long long number;  // in the transaction; 0 for a statement named by context
        const char* context;
        std::shared_ptr<PostgresqlPendingResult> pending;  // null when the answer is not kept
    };

    // Before sending: a fresh pipeline, or the current one unless its failure was raised.
    void enter();
    // What libpq answered to a send (1: queued): the result to come, kept; else
    // the refusal, raised once the pipeline is drained.
    std::shared_ptr<PostgresqlPendingResult> keep(int sent, const char* context);
    void queued(Sent sent);
    // Sends what libpq holds and takes the answers that have come; with wait,
    // first waits until the socket can be read or written.
    void exchange(bool wait);
    void take(PGresult* result);
    void finish();
    void abandon(const EDatabaseError& reason);
    [[noreturn]] void lost();

    PGconn* connection_;
    unsigned waitSeconds_;  // the longest silence while answers are due
    bool active_ = false;
    std::deque<Sent> unanswered_;
    bool resultTaken_ = false;  // the front execution's result came; its end is next
    bool syncing_ = false;      // the end of the pipeline is asked for and not yet answered
    std::shared_ptr<PostgresqlFailure> failure_;
};

}  // namespace adodb
