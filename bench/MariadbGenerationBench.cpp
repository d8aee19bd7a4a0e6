// The generation of the test data (1 branch, 10 tellers, 100000 accounts, each
// table in one transaction) through TADOCommunicator::generateData on the
// MariaDB provider, against loops written on Connector/C alone, in the same
// run, over the Unix socket and over TCP on loopback:
//   raw per-row loop       prepare and bind once per table, execute per row,
//                          one transaction per table;
//   raw array-bound loop   each table's rows bound as arrays and sent in one
//                          execution (STMT_ATTR_ARRAY_SIZE).
// The communicator runs once with BulkExecution=No (compared with the per-row
// loop) and once with bulk execution (compared with the array-bound loop).
//   ZELTRIN_TEST_MARIADB_SOCKET   Provider=MariaDB;Data Source=/path/mysqld.sock;...
//   ZELTRIN_TEST_MARIADB          Provider=MariaDB;Data Source=127.0.0.1;Port=...
// (scripts/test-env.d/mariadb.sh sets both).
#include <mysql.h>

#include <cstdint>
#include <cstdio>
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

constexpr int kRounds = 3;

struct Table {
    const char* insert;
    std::uint32_t rows;
    std::uint32_t rowsPerBranch;  // 0: the row is a branch and has no branch column
};

const Table kTables[] = {
    {"INSERT INTO branches (Bid, Bbalance, Remark) VALUES (?, ?, ?)", 1, 0},
    {"INSERT INTO tellers (Tid, Bid, Tbalance, Remark) VALUES (?, ?, ?, ?)", 10, 10},
    {"INSERT INTO accounts (Aid, Bid, Abalance, Remark) VALUES (?, ?, ?, ?)", 100000, 100000},
};

constexpr const char* kFiller = "filler";

using Connection = std::unique_ptr<MYSQL, decltype(&mysql_close)>;
using Statement = std::unique_ptr<MYSQL_STMT, decltype(&mysql_stmt_close)>;

Connection connect(const std::string& connectionString)
{
    const ConnectionString properties = ConnectionString::parse(connectionString);
    const std::string source = properties.get("Data Source").value_or("");
    const bool socket = !source.empty() && source.front() == '/';
    const std::string database = properties.get("Initial Catalog").value_or("");
    const std::string user = properties.get("User ID").value_or("");
    const std::string password = properties.get("Password").value_or("");
    const unsigned port =
        static_cast<unsigned>(std::stoul(properties.get("Port").value_or("3306")));
    Connection connection(mysql_init(nullptr), &mysql_close);
    if (!mysql_real_connect(connection.get(), socket ? nullptr : source.c_str(), user.c_str(),
                            password.c_str(), database.c_str(), port,
                            socket ? source.c_str() : nullptr, CLIENT_FOUND_ROWS))
        throw Exception(std::string("Connector/C cannot connect: ") +
                        mysql_error(connection.get()));
    return connection;
}

void expect(bool ok, MYSQL* connection, const char* what)
{
    if (!ok)
        throw Exception(std::string(what) + ": " + mysql_error(connection));
}

void expect(bool ok, MYSQL_STMT* statement, const char* what)
{
    if (!ok)
        throw Exception(std::string(what) + ": " + mysql_stmt_error(statement));
}

void emptyTables(const std::string& connectionString)
{
    const Connection connection = connect(connectionString);
    for (const char* table : {"history", "accounts", "tellers", "branches"})
        expect(mysql_query(connection.get(), (std::string("TRUNCATE TABLE ") + table).c_str()) == 0,
               connection.get(), "TRUNCATE");
}

Statement prepare(MYSQL* connection, const char* sql)
{
    Statement statement(mysql_stmt_init(connection), &mysql_stmt_close);
    expect(mysql_stmt_prepare(statement.get(), sql, std::char_traits<char>::length(sql)) == 0,
           statement.get(), "mysql_stmt_prepare");
    return statement;
}

// Each generation returns its time, the connection made before the clock starts.
// The wall time is what a user waits, mostly for the server; the processor time
// is what the client adds.
Timing generateRawPerRow(const std::string& connectionString)
{
    const Connection connection = connect(connectionString);
    MYSQL* c = connection.get();
    const Stopwatch stopwatch;
    for (const Table& table : kTables) {
        expect(mysql_autocommit(c, 0) == 0, c, "autocommit off");
        const Statement statement = prepare(c, table.insert);
        std::uint32_t id = 0, branch = 0;
        std::int32_t balance = 0;
        unsigned long fillerLength = std::char_traits<char>::length(kFiller);
        MYSQL_BIND binds[4] = {};
        int n = 0;
        binds[n].buffer_type = MYSQL_TYPE_LONG;
        binds[n].is_unsigned = 1;
        binds[n++].buffer = &id;
        if (table.rowsPerBranch) {
            binds[n].buffer_type = MYSQL_TYPE_LONG;
            binds[n].is_unsigned = 1;
            binds[n++].buffer = &branch;
        }
        binds[n].buffer_type = MYSQL_TYPE_LONG;
        binds[n++].buffer = &balance;
        binds[n].buffer_type = MYSQL_TYPE_STRING;
        binds[n].buffer = const_cast<char*>(kFiller);
        binds[n++].length = &fillerLength;
        // Bound once: the connector reads the new values at each execution.
        expect(mysql_stmt_bind_param(statement.get(), binds) == 0, statement.get(), "bind");
        for (std::uint32_t i = 0; i < table.rows; ++i) {
            id = i;
            branch = table.rowsPerBranch ? i / table.rowsPerBranch : 0;
            expect(mysql_stmt_execute(statement.get()) == 0, statement.get(), "mysql_stmt_execute");
        }
        expect(mysql_commit(c) == 0, c, "COMMIT");
        expect(mysql_autocommit(c, 1) == 0, c, "autocommit on");
    }
    return stopwatch.elapsed();
}

Timing generateRawArrayBound(const std::string& connectionString)
{
    const Connection connection = connect(connectionString);
    MYSQL* c = connection.get();
    const Stopwatch stopwatch;
    for (const Table& table : kTables) {
        expect(mysql_autocommit(c, 0) == 0, c, "autocommit off");
        const Statement statement = prepare(c, table.insert);
        std::vector<std::uint32_t> ids(table.rows), branches(table.rows);
        std::vector<std::int32_t> balances(table.rows);
        std::vector<const char*> remarks(table.rows);
        std::vector<unsigned long> remarkLengths(table.rows);
        for (std::uint32_t i = 0; i < table.rows; ++i) {
            ids[i] = i;
            branches[i] = table.rowsPerBranch ? i / table.rowsPerBranch : 0;
            balances[i] = 0;
            remarks[i] = kFiller;
            remarkLengths[i] = std::char_traits<char>::length(kFiller);
        }
        MYSQL_BIND binds[4] = {};
        int n = 0;
        binds[n].buffer_type = MYSQL_TYPE_LONG;
        binds[n].is_unsigned = 1;
        binds[n++].buffer = ids.data();
        if (table.rowsPerBranch) {
            binds[n].buffer_type = MYSQL_TYPE_LONG;
            binds[n].is_unsigned = 1;
            binds[n++].buffer = branches.data();
        }
        binds[n].buffer_type = MYSQL_TYPE_LONG;
        binds[n++].buffer = balances.data();
        binds[n].buffer_type = MYSQL_TYPE_STRING;
        binds[n].buffer = remarks.data();
        binds[n++].length = remarkLengths.data();
        unsigned int size = table.rows;
        expect(mysql_stmt_attr_set(statement.get(), STMT_ATTR_ARRAY_SIZE, &size) == 0,
               statement.get(), "STMT_ATTR_ARRAY_SIZE");
        expect(mysql_stmt_bind_param(statement.get(), binds) == 0, statement.get(), "bind");
        expect(mysql_stmt_execute(statement.get()) == 0, statement.get(), "mysql_stmt_execute");
        expect(mysql_commit(c) == 0, c, "COMMIT");
        expect(mysql_autocommit(c, 1) == 0, c, "autocommit on");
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
    perRow.set("BulkExecution", "No");
    const std::function<Timing()> generations[] = {
        [&] { return generateRawPerRow(connectionString); },
        [&] { return generateThroughCommunicator(perRow.toString()); },
        [&] { return generateRawArrayBound(connectionString); },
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
        std::printf("%-6s %-11s raw Connector/C %7.3f s (processor %6.3f s)   generateData %7.3f s "
                    "(processor %6.3f s)   ratio %.3f, processor %.3f (target %s)\n",
                    label, what, raw.wallMs / 1e3, raw.cpuMs / 1e3, layer.wallMs / 1e3,
                    layer.cpuMs / 1e3, layer.wallMs / raw.wallMs, layer.cpuMs / raw.cpuMs, target);
    };
    line("per row", best[0], best[1], "<= 1.15, BulkExecution=No");
    line("array-bound", best[2], best[3], "<= 1.30");
    std::printf("%-6s generateData with bulk execution is %.1f times faster than per row "
                "(target >= 5)\n",
                label, best[1].wallMs / best[3].wallMs);
}

}  // namespace

int main()
{
    return compareEachSource(
        {{"socket", "ZELTRIN_TEST_MARIADB_SOCKET"}, {"TCP", "ZELTRIN_TEST_MARIADB"}},
        "Set ZELTRIN_TEST_MARIADB_SOCKET or ZELTRIN_TEST_MARIADB "
        "(scripts/test-env.d/mariadb.sh does).",
        compare);
}
