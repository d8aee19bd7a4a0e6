/*
 * Inserts long runs of ids through one prepared command and checks when a failure surfaces and
 * which rows survive it, with pipelining and without. The tests share insertRange, which stops at
 * the first Execute that raises an error; with pipelining an error may surface only at the commit,
 * so callers that expect one look there too. Row counts taken afterwards prove what the server
 * kept. Each test works on a table named after the process and created anew by SetUp.
 */
#include <chrono>
#include <cstdlib>
#include <future>
#include <string>
#include <thread>
#include <unistd.h>

#include <gtest/gtest.h>

#include "platform/adodb/ADOCommand.h"
#include "platform/adodb/ADOConnection.h"
#include "platform/adodb/ADODataSet.h"
#include "platform/adodb/ConnectionString.h"
#include "platform/sysutils/Exception.h"
#include "tests/support/TestProviders.h"

using adodb::ConnectionString;
using adodb::TADOCommand;
using adodb::TADOConnection;

using zeltrin::test::queryScalar;

namespace {

// The same cases with pipelining (the default) and without: only when a
// failure is raised differs.
class PostgresqlPipelineTest : public testing::TestWithParam<bool> {
protected:
    void SetUp() override
    {
        const char* text = std::getenv("ZELTRIN_TEST_POSTGRESQL");
        if (text == nullptr || *text == '\0')
            GTEST_SKIP() << "ZELTRIN_TEST_POSTGRESQL names no PostgreSQL server";
        ConnectionString properties = ConnectionString::parse(text);
        // The other parameter value leaves the property as the environment's text has it, so that
        // run exercises the provider's default unless the text says otherwise.
        if (!pipelining())
            properties.set("Pipelining", "No");
        connectionString_ = properties.toString();
        open(connection);
        // The process id keeps test processes running at the same time on one server apart.
        table_ = "pipeline_probe_" + std::to_string(getpid());
        execute(connection, "DROP TABLE IF EXISTS " + table_);
        execute(connection, "CREATE TABLE " + table_ + " (id INTEGER PRIMARY KEY)");
    }

    void TearDown() override
    {
        // The name is set only after the connection has opened, so an empty one means SetUp was
        // skipped or failed before there was anything to drop.
        if (table_.empty())
            return;
        // A connection of its own does the cleanup, because a test that stopped halfway may leave
        // the fixture's connection closed or in a failed transaction.
        TADOConnection cleaner;
        open(cleaner);
        execute(cleaner, "DROP TABLE IF EXISTS " + table_);
    }

    bool pipelining() const { return GetParam(); }

    void open(TADOConnection& c)
    {
        c.SetConnectionString(connectionString_);
        c.SetLoginPrompt(false);
        c.Open();
    }

    static long long execute(TADOConnection& c, const std::string& sql)
    {
        TADOCommand command;
        command.SetConnection(&c);
        command.SetCommandText(sql);
        return zeltrin::test::recordsAffected(command);
    }

    // Inserts ids first..last through one prepared command; returns the
    // message of the failure raised by an Execute (empty when none was) and the
    // id whose Execute raised it in raisedAt.
    std::string insertRange(std::uint32_t first, std::uint32_t last, std::uint32_t& raisedAt)
    {
        TADOCommand command;
        command.SetConnection(&connection);
        command.SetCommandText("INSERT INTO " + table_ + " (id) VALUES (?)");
        // Executions of a prepared command are the ones that can be queued inside a transaction,
        // so the pipelined tests depend on this.
        command.SetPrepared(true);
        for (std::uint32_t id = first; id <= last; ++id) {
            command.Parameters(0).SetValue(id);
            try {
                command.Execute();
            } catch (const Exception& e) {
                raisedAt = id;
                return e.Message();
            }
        }
        // An empty result means only that no Execute raised an error. With pipelining, rows may
        // still be queued and fail later. raisedAt is left untouched here.
        return {};
    }

    std::string connectionString_;
    std::string table_;
    TADOConnection connection;
};

TEST_P(PostgresqlPipelineTest, ARejectedRowInTheMiddleFailsTheTransactionWithItsNumber)
{
    // Committed on its own before the transaction. The ids start at 1, so id 2000 is also
    // execution 2000, the number the pipelined message must name; the thousand rows after it give
    // a later Execute the chance to find the failure.
    execute(connection, "INSERT INTO " + table_ + " VALUES (2000)");
    connection.BeginTrans();
    std::uint32_t raisedAt = 0;
    std::string message = insertRange(1, 3000, raisedAt);
    if (pipelining()) {
        // Raised by a later Execute that found the answer, or by the commit.
        if (message.empty()) {
            try {
                connection.CommitTrans();
            } catch (const Exception& e) {
                message = e.Message();
            }
        } else {
            EXPECT_GT(raisedAt, 2000u);
        }
        EXPECT_NE(message.find("Execution 2000 of the transaction failed"), std::string::npos)
            << message;
    } else {
        EXPECT_EQ(raisedAt, 2000u);
    }
    EXPECT_NE(message.find("(SQLSTATE 23505)"), std::string::npos) << message;
    // Neither a failed Execute nor a failed commit ends the transaction; the caller has to roll
    // back.
    EXPECT_TRUE(connection.InTransaction());
    connection.RollbackTrans();

    // The rollback drops ids 1 to 1999 and leaves the row inserted beforehand. The next run stops
    // at 1500, short of 2000, so it commits without a duplicate: 1500 + 1 = 1501.
    EXPECT_EQ(queryScalar(connection, "SELECT count(*) FROM " + table_), "1");
    connection.BeginTrans();
    EXPECT_EQ(insertRange(1, 1500, raisedAt), "");
    connection.CommitTrans();
    EXPECT_EQ(queryScalar(connection, "SELECT count(*) FROM " + table_), "1501");
}

TEST_P(PostgresqlPipelineTest, ReadingInsideTheTransactionSeesEveryQueuedRow)
{
    connection.BeginTrans();
    std::uint32_t raisedAt = 0;
    EXPECT_EQ(insertRange(1, 2500, raisedAt), "");
    // The count runs on the same connection, so it can be 2500 only if the queued inserts have
    // reached the server before it.
    EXPECT_EQ(queryScalar(connection, "SELECT count(*) FROM " + table_), "2500");

    TADOCommand returning;
    returning.SetConnection(&connection);
    returning.SetCommandText("INSERT INTO " + table_ + " (id) VALUES (?) RETURNING id");
    returning.SetPrepared(true);
    for (std::uint32_t id = 3001; id <= 3003; ++id) {
        returning.Parameters(0).SetValue(id);
        EXPECT_EQ(zeltrin::test::recordsAffected(returning), 1);  // returns rows: never queued
    }
    connection.RollbackTrans();
    EXPECT_EQ(queryScalar(connection, "SELECT count(*) FROM " + table_), "0");
}

TEST_P(PostgresqlPipelineTest, OutsideATransactionEveryExecutionFailsAtOnce)
{
    // Without a transaction each insert commits by itself: ids 1 to 19 stay, 20 is refused and the
    // loop ends. With the row inserted here that makes 20 rows, and raisedAt is exact even with
    // pipelining.
    execute(connection, "INSERT INTO " + table_ + " VALUES (20)");
    std::uint32_t raisedAt = 0;
    const std::string message = insertRange(1, 40, raisedAt);
    EXPECT_EQ(raisedAt, 20u);
    EXPECT_NE(message.find("(SQLSTATE 23505)"), std::string::npos) << message;
    EXPECT_EQ(queryScalar(connection, "SELECT count(*) FROM " + table_), "20");
}

TEST_P(PostgresqlPipelineTest, ClosingWithQueuedExecutionsKeepsNothing)
{
    connection.BeginTrans();
    std::uint32_t raisedAt = 0;
    EXPECT_EQ(insertRange(1, 700, raisedAt), "");
    // Closed without a commit, so the 700 rows must vanish, whether already sent or still queued.
    connection.Close();
    EXPECT_FALSE(connection.InTransaction());
    open(connection);
    EXPECT_EQ(queryScalar(connection, "SELECT count(*) FROM " + table_), "0");
}

// A blocker's uncommitted row holds the inserts at id 500, with the queue full;
// then the server ends the session.
TEST_P(PostgresqlPipelineTest, ALostConnectionWithAFullQueueIsAClearError)
{
    TADOConnection blocker;
    open(blocker);
    blocker.BeginTrans();
    execute(blocker, "INSERT INTO " + table_ + " VALUES (500)");
    // Asked for before the inserts start, since the connection will then be stuck waiting for the
    // blocker.
    const std::string pid = queryScalar(connection, "SELECT pg_backend_pid()");

    // Runs beside the inserts on a connection of its own and shares only strings that nobody
    // changes meanwhile. It ends the session only once pg_locks shows the backend waiting, so the
    // connection is lost in the middle of a blocked insert and not before.
    auto killer = std::async(std::launch::async, [&] {
        TADOConnection watcher;
        open(watcher);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (queryScalar(watcher, "SELECT count(*) FROM pg_locks WHERE NOT granted AND pid = " +
                                        pid) == "0") {
            if (std::chrono::steady_clock::now() > deadline)
                throw Exception("The inserts never waited for the blocker.");
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        execute(watcher, "SELECT pg_terminate_backend(" + pid + ")");
    });
    connection.BeginTrans();
    std::uint32_t raisedAt = 0;
    std::string message = insertRange(1, 5000, raisedAt);
    // Waits for the thread and rethrows its exception, such as the one for the 60 second deadline.
    killer.get();
    if (message.empty()) {
        try {
            connection.CommitTrans();
        } catch (const Exception& e) {
            message = e.Message();
        }
    }
    EXPECT_NE(message.find("terminating connection"), std::string::npos) << message;
    // Rolling back on the dead session must not raise, so that a caller's cleanup does not hide
    // the first error. Statements still fail until the connection is closed and opened again.
    EXPECT_NO_THROW(connection.RollbackTrans());
    EXPECT_THROW(execute(connection, "SELECT 1"), Exception);
    connection.Close();

    blocker.RollbackTrans();
    open(connection);
    EXPECT_EQ(queryScalar(connection, "SELECT count(*) FROM " + table_), "0");
}

INSTANTIATE_TEST_SUITE_P(Pipelining, PostgresqlPipelineTest, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& param) {
                             return param.param ? "On" : "Off";
                         });

}  // namespace
