#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include <libpq-fe.h>

#include "platform/adodb/providers/postgresql/PostgresqlCopyTarget.h"
#include "platform/adodb/providers/postgresql/PostgresqlPipeline.h"

namespace adodb {

// Executions of a prepared INSERT whose values are all markers, streamed to the
// server as the rows of one COPY FROM STDIN in text form, the text each value
// would be sent as, so the server reads the same values. A savepoint before
// each COPY lets a refused COPY be undone: its rows then run again as single
// executions in the pipeline, which applies those before the bad row and
// raises that row's own failure, "Execution N of the transaction failed: ...".
// At most maxRows rows or maxBytes of values are held for that, then the COPY
// ends and the next one starts.
class PostgresqlBulkInsert {
public:
    // waitSeconds: the longest silence while the server is due to read or
    // answer (0: no bound); then the connection is given up for lost.
    PostgresqlBulkInsert(PGconn* connection, PostgresqlPipeline& pipeline, unsigned waitSeconds);

    bool active() const { return active_; }

    // Holds one execution, number of its transaction, of the prepared statement
    // of that name, which inserts into target. Starts a COPY (the pipeline
    // drained first) unless one of the same statement has room. Raises the
    // failure of an earlier execution.
    void add(const PostgresqlCopyTarget& target, const std::string& statement,
             const std::vector<const char*>& values, long long number);
    // Ends the COPY and raises the failure of its first bad row, or a lost
    // connection naming all its executions.
    void finish();
    // Ends the COPY without its rows: the transaction is being rolled back.
    // Raises only a lost connection.
    void discard();
    // The transaction has ended, and the savepoint with it.
    void transactionEnded() { savepointHeld_ = false; }

private:
    static constexpr std::size_t maxRows = 65536;
    static constexpr std::size_t maxBytes = std::size_t{16} << 20;
    // libpq sends what it holds in whole blocks of 8 kB: the server works on
    // the rows while more are made, and a wait of its shows as it happens.
    static constexpr std::size_t sendEvery = 8 * 1024;

    void start(const PostgresqlCopyTarget& target, const std::string& statement, long long number);
    void put();
    void end();
    void wait(short events);
    // The next result of the COPY's command, waited for within the bound.
    PGresult* nextResult();
    void replay();
    void clear();
    std::string executions() const;
    [[noreturn]] void lost();

    PGconn* connection_;
    PostgresqlPipeline& pipeline_;
    unsigned waitSeconds_;
    bool active_ = false;
    bool savepointHeld_ = false;  // a COPY of this transaction took it and went through
    std::string statement_;       // the prepared statement the rows belong to
    std::vector<int> parameterOfColumn_;
    std::string data_;  // COPY text not yet handed to libpq
    // The rows' values for a replay, each ended by NUL; -1 in cells_ for null.
    std::string values_;
    std::vector<std::int64_t> cells_;
    std::size_t rows_ = 0;
    long long firstNumber_ = 0;
};

}  // namespace adodb
