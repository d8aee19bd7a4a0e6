// The generation of the test data (1 branch, 10 tellers, 100000 accounts, each
// table in one transaction) through TADOCommunicator::generateData on the
// PostgreSQL provider, against loops written on libpq alone, in the same run,
// over the Unix socket and over TCP on loopback:
//   raw per-row loop     prepare once per table, execute per row and wait for
//                        its answer, one transaction per table;
//   raw pipelined loop   the same executions sent in libpq's pipeline mode, the
//                        answers read at the end of each table.
// The communicator runs once with Pipelining=No (compared with the per-row
// loop) and once with pipelining (compared with the pipelined loop).
//   ZELTRIN_TEST_POSTGRESQL_SOCKET   Provider=PostgreSQL;Data Source=/socket/folder;...
//   ZELTRIN_TEST_POSTGRESQL          Provider=PostgreSQL;Data Source=127.0.0.1;...
// (scripts/test-env.d/postgresql.sh sets both).
#include <libpq-fe.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "BenchSupport.h"
#include "ado/ADOCommunicator.h"
#include "framework/LineSink.h"
#include "platform/adodb/ConnectionString.h"
#include "platform/sysutils/Exception.h"

using adodb::ConnectionString;

namespace {

constexpr int kRounds = 5;

struct Table {
    const char* insert;
    std::uint32_t rows;
    std::uint32_t rowsPerBranch;  // 0: the row is a branch and has no branch column
};

const Table kTables[] = {
    {"INSERT INTO branches (Bid, Bbalance, Remark) VALUES ($1, $2, $3)", 1, 0},
    {"INSERT INTO tellers (Tid, Bid, Tbalance, Remark) VALUES ($1, $2, $3, $4)", 10, 10},
    {"INSERT INTO accounts (Aid, Bid, Abalance, Remark) VALUES ($1, $2, $3, $4)", 100000, 100000},
};

using Connection = std::unique_ptr<PGconn, decltype(&PQfinish)>;
using Result = std::unique_ptr<PGresult, decltype(&PQclear)>;

Connection connect(const std::string& connectionString)
{
    const ConnectionString properties = ConnectionString::parse(connectionString);
    std::vector<std::string> values;
    std::vector<const char*> keywords;
    for (const auto& [property, keyword] :
         {std::pair{"Data Source", "host"}, std::pair{"Port", "port"},
          std::pair{"Initial Catalog", "dbname"}, std::pair{"User ID", "user"},
          std::pair{"Password", "password"}}) {
        if (auto value = properties.get(property)) {
            keywords.push_back(keyword);
            values.push_back(*value);
        }
    }
    std::vector<const char*> valuePointers;
    for (const std::string& value : values)
        valuePointers.push_back(value.c_str());
    keywords.push_back(nullptr);
    valuePointers.push_back(nullptr);
    Connection connection(PQconnectdbParams(keywords.data(), valuePointers.data(), 0), &PQfinish);
    if (PQstatus(connection.get()) != CONNECTION_OK)
        throw Exception(std::string("libpq cannot connect: ") + PQerrorMessage(connection.get()));
    return connection;
}

void expect(PGconn* connection, PGresult* raw, const char* what)
{
    const Result result(raw, &PQclear);
    const ExecStatusType status = PQresultStatus(result.get());
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK)
        throw Exception(std::string(what) + ": " + PQerrorMessage(connection));
}

void emptyTables(const std::string& connectionString)
{
    const Connection connection = connect(connectionString);
    expect(connection.get(),
           PQexec(connection.get(), "TRUNCATE history, accounts, tellers, branches"), "TRUNCATE");
}

// The values of row i as the generator gives them, as text.
struct RowValues {
    std::string id, branch;
    std::vector<const char*> pointers;

    RowValues(const Table& table, std::uint32_t i)
        : id(std::to_string(i)),
          branch(table.rowsPerBranch ? std::to_string(i / table.rowsPerBranch) : "")
    {
        pointers.push_back(id.c_str());
        if (table.rowsPerBranch)
            pointers.push_back(branch.c_str());
        pointers.push_back("0");
        pointers.push_back("filler");
    }
};

// Each generation returns its time, the connection made before the clock starts.
// The wall time is what a user waits, mostly for the server; the processor time
// is what the client adds.
Timing generateRawPerRow(const std::string& connectionString)
{
    const Connection connection = connect(connectionString);
    PGconn* c = connection.get();
    const Stopwatch stopwatch;
    for (const Table& table : kTables) {
        expect(c, PQexec(c, "BEGIN"), "BEGIN");
        expect(c, PQprepare(c, "", table.insert, 0, nullptr), "PQprepare");
        for (std::uint32_t i = 0; i < table.rows; ++i) {
            const RowValues row(table, i);
            expect(c,
                   PQexecPrepared(c, "", static_cast<int>(row.pointers.size()), row.pointers.data(),
                                  nullptr, nullptr, 0),
                   "PQexecPrepared");
        }
        expect(c, PQexec(c, "COMMIT"), "COMMIT");
    }
    return stopwatch.elapsed();
}

Timing generateRawPipelined(const std::string& connectionString)
{
    const Connection connection = connect(connectionString);
    PGconn* c = connection.get();
    const Stopwatch stopwatch;
    for (const Table& table : kTables) {
        expect(c, PQexec(c, "BEGIN"), "BEGIN");
        expect(c, PQprepare(c, "", table.insert, 0, nullptr), "PQprepare");
        // In blocking mode libpq reads the answers while it waits to send, so
        // neither side can stall the other.
        if (PQenterPipelineMode(c) != 1)
            throw Exception("PQenterPipelineMode failed");
        for (std::uint32_t i = 0; i < table.rows; ++i) {
            const RowValues row(table, i);
            if (PQsendQueryPrepared(c, "", static_cast<int>(row.pointers.size()),
                                    row.pointers.data(), nullptr, nullptr, 0) != 1)
                throw Exception(std::string("PQsendQueryPrepared: ") + PQerrorMessage(c));
        }
        if (PQpipelineSync(c) != 1)
            throw Exception("PQpipelineSync failed");
        std::uint32_t answered = 0;
        for (;;) {
            PGresult* raw = PQgetResult(c);
            if (raw == nullptr)
                continue;  // the end of one execution's answer
            if (PQresultStatus(raw) == PGRES_PIPELINE_SYNC) {
                PQclear(raw);
                break;
            }
            expect(c, raw, "pipelined INSERT");
            ++answered;
        }
        if (answered != table.rows || PQexitPipelineMode(c) != 1)
            throw Exception("The pipeline did not end as expected");
        expect(c, PQexec(c, "COMMIT"), "COMMIT");
    }
    return stopwatch.elapsed();
}

Timing generateThroughCommunicator(const std::string& connectionString)
{
    TStringLines log;
    TADOCommunicator communicator(&log, connectionString);
    if (!communicator.connect())
        throw Exception("The communicator cannot connect.");
    const Stopwatch stopwatch;
    const bool generated = communicator.generateData();
    const Timing taken = stopwatch.elapsed();
    communicator.disconnect();
    if (!generated)
        throw Exception("generateData failed: " + communicator.lastError());
    return taken;
}

// The four generations take turns, round after round, so that a change in the
// load of the machine falls on all of them alike; the best round of each counts.
void compare(const char* label, const std::string& connectionString)
{
    ConnectionString perRow = ConnectionString::parse(connectionString);
    perRow.set("Pipelining", "No");
    const std::function<Timing()> generations[] = {
        [&] { return generateRawPerRow(connectionString); },
        [&] { return generateThroughCommunicator(perRow.toString()); },
        [&] { return generateRawPipelined(connectionString); },
        [&] { return generateThroughCommunicator(connectionString); },
    };
    Timing best[4];
    for (int round = 0; round < kRounds; ++round) {
        for (int i = 0; i < 4; ++i) {
            emptyTables(connectionString);
            keepBest(best[i], generations[i]());
        }
    }
    emptyTables(connectionString);
    const auto line = [label](const char* what, const Timing& raw, const Timing& layer,
                              const char* target) {
        std::printf("%-6s %-9s raw libpq %7.3f s (processor %6.3f s)   generateData %7.3f s "
                    "(processor %6.3f s)   ratio %.3f, processor %.3f (target %s)\n",
                    label, what, raw.wallMs / 1e3, raw.cpuMs / 1e3, layer.wallMs / 1e3,
                    layer.cpuMs / 1e3, layer.wallMs / raw.wallMs, layer.cpuMs / raw.cpuMs, target);
    };
    line("per row", best[0], best[1], "<= 1.15, Pipelining=No");
    line("pipelined", best[2], best[3], "<= 1.30");
    std::printf("%-6s generateData pipelined is %.1f times faster than per row\n", label,
                best[1].wallMs / best[3].wallMs);
}

}  // namespace

int main()
{
    return compareEachSource(
        {{"socket", "ZELTRIN_TEST_POSTGRESQL_SOCKET"}, {"TCP", "ZELTRIN_TEST_POSTGRESQL"}},
        "Set ZELTRIN_TEST_POSTGRESQL_SOCKET or ZELTRIN_TEST_POSTGRESQL "
        "(scripts/test-env.d/postgresql.sh does).",
        compare);
}
