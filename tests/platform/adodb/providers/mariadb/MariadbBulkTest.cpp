#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <future>
#include <string>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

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
using adodb::Variant;

using zeltrin::test::queryScalar;

namespace {

// The same cases with bulk execution (the default) and without: only when a
// failure is raised differs.
class MariadbBulkTest : public testing::TestWithParam<bool> {
protected:
    void SetUp() override
    {
        const char* text = std::getenv("ZELTRIN_TEST_MARIADB");
        if (text == nullptr || *text == '\0')
            GTEST_SKIP() << "ZELTRIN_TEST_MARIADB names no MariaDB server";
        ConnectionString properties = ConnectionString::parse(text);
        if (!bulk())
            properties.set("BulkExecution", "No");
        connectionString_ = properties.toString();
        open(connection);
        table_ = "bulk_probe_" + std::to_string(getpid());
        execute(connection, "DROP TABLE IF EXISTS " + table_);
        execute(connection,
                "CREATE TABLE " + table_ +
                    " (id INTEGER PRIMARY KEY, v VARCHAR(20), n INTEGER) ENGINE = InnoDB");
    }

    void TearDown() override
    {
        if (table_.empty())
            return;
        connection.Close();  // its transaction would hold the table
        TADOConnection cleaner;
        open(cleaner);
        execute(cleaner, "DROP TABLE IF EXISTS " + table_);
    }

    bool bulk() const { return GetParam(); }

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
        return {};
    }

    std::string commitError()
    {
        try {
            connection.CommitTrans();
        } catch (const Exception& e) {
            return e.Message();
        }
        return {};
    }

    std::string connectionString_;
    std::string table_;
    TADOConnection connection;
};

TEST_P(MariadbBulkTest, ARejectedRowInTheMiddleFailsTheTransactionWithItsNumber)
{
    execute(connection, "INSERT INTO " + table_ + " (id) VALUES (2000)");
    connection.BeginTrans();
    std::uint32_t raisedAt = 0;
    std::string message = insertRange(1, 3000, raisedAt);
    if (bulk()) {
        // Raised by a later Execute that sent the batch, or by the commit.
        if (message.empty())
            message = commitError();
        else
            EXPECT_GT(raisedAt, 2000u);
        EXPECT_EQ(
            message.rfind("Execution 2000 of the transaction failed: Duplicate entry '2000'", 0),
            0u)
            << message;
        // The executions after the failed one were accepted and never run.
        const std::string refused = commitError();
        EXPECT_NE(refused.find("roll it back"), std::string::npos) << refused;
    } else {
        EXPECT_EQ(raisedAt, 2000u);
    }
    EXPECT_NE(message.find("(SQLSTATE 23000, native code 1062)"), std::string::npos) << message;
    EXPECT_TRUE(connection.InTransaction());
    connection.RollbackTrans();

    EXPECT_EQ(queryScalar(connection, "SELECT COUNT(*) FROM " + table_), "1");
    connection.BeginTrans();
    EXPECT_EQ(insertRange(1, 1500, raisedAt), "");
    connection.CommitTrans();
    EXPECT_EQ(queryScalar(connection, "SELECT COUNT(*) FROM " + table_), "1501");
}

TEST_P(MariadbBulkTest, ReadingInsideTheTransactionSeesEveryHeldRow)
{
    connection.BeginTrans();
    std::uint32_t raisedAt = 0;
    EXPECT_EQ(insertRange(1, 2500, raisedAt), "");
    EXPECT_EQ(queryScalar(connection, "SELECT COUNT(*) FROM " + table_), "2500");
    connection.RollbackTrans();
    EXPECT_EQ(queryScalar(connection, "SELECT COUNT(*) FROM " + table_), "0");
}

// Kinds change within a column: a batch is sent before a value that does not
// fit the types bound so far, and a column starts null.
TEST_P(MariadbBulkTest, ValuesOfChangingKindsAndNullsArriveIntact)
{
    TADOCommand command;
    command.SetConnection(&connection);
    command.SetCommandText("INSERT INTO " + table_ + " (id, v, n) VALUES (?, ?, ?)");
    command.SetPrepared(true);
    connection.BeginTrans();
    long long expectedSum = 0;
    for (std::int32_t i = 1; i <= 5000; ++i) {
        if (i % 7 == 0)
            command.Parameters(0).SetValue(i);
        else
            command.Parameters(0).SetValue(static_cast<std::uint32_t>(i));
        if (i < 100 || i % 3 == 0)
            command.Parameters(1).SetValue(Variant::Null());
        else if (i % 3 == 1)
            command.Parameters(1).SetValue("v" + std::to_string(i));
        else
            command.Parameters(1).SetValue(static_cast<std::uint32_t>(i));
        if (i % 5 == 0) {
            command.Parameters(2).SetValue(Variant::Null());
        } else if (i % 2 == 0) {
            command.Parameters(2).SetValue(-i);
            expectedSum -= i;
        } else {
            command.Parameters(2).SetValue(static_cast<std::uint32_t>(i));
            expectedSum += i;
        }
        command.Execute();
    }
    connection.CommitTrans();
    EXPECT_EQ(queryScalar(connection, "SELECT COUNT(*) FROM " + table_), "5000");
    EXPECT_EQ(queryScalar(connection, "SELECT COUNT(v) FROM " + table_),
              std::to_string(5000 - 99 - (5000 / 3 - 99 / 3)));
    EXPECT_EQ(queryScalar(connection, "SELECT v FROM " + table_ + " WHERE id = 1000"), "v1000");
    EXPECT_EQ(queryScalar(connection, "SELECT v FROM " + table_ + " WHERE id = 1001"), "1001");
    EXPECT_EQ(queryScalar(connection, "SELECT COUNT(*) FROM " + table_ + " WHERE n IS NULL"),
              "1000");
    EXPECT_EQ(queryScalar(connection, "SELECT SUM(n) FROM " + table_), std::to_string(expectedSum));
}

// 64-bit integers, real numbers and blobs go one execution at a time, between
// batched ones, and each row keeps its own values.
TEST_P(MariadbBulkTest, ValuesABatchDoesNotCarryArriveInOrder)
{
    TADOCommand command;
    command.SetConnection(&connection);
    command.SetCommandText("INSERT INTO " + table_ + " (id, v, n) VALUES (?, ?, ?)");
    command.SetPrepared(true);
    const std::vector<std::pair<Variant, Variant>> rows = {
        {"a", std::uint32_t{1}},
        {"b", std::int32_t{-2}},
        {Variant::Blob(std::string("c\0d", 3)), std::int64_t{-3}},
        {"e", std::uint32_t{4}},
        {"f", 5.0},
        {2.5, std::int32_t{-6}},
        {"g", std::uint32_t{7}},
    };
    connection.BeginTrans();
    for (std::size_t i = 0; i < rows.size(); ++i) {
        command.Parameters(0).SetValue(static_cast<std::uint32_t>(i + 1));
        command.Parameters(1).SetValue(rows[i].first);
        command.Parameters(2).SetValue(rows[i].second);
        command.Execute();
    }
    connection.CommitTrans();
    EXPECT_EQ(zeltrin::test::queryRows(connection,
                                       "SELECT id, HEX(v), n FROM " + table_ + " ORDER BY id"),
              (std::vector<std::string>{"1|61|1", "2|62|-2", "3|630064|-3", "4|65|4", "5|66|5",
                                        "6|322E35|-6", "7|67|7"}));
}

TEST_P(MariadbBulkTest, OutsideATransactionEveryExecutionFailsAtOnce)
{
    execute(connection, "INSERT INTO " + table_ + " (id) VALUES (20)");
    std::uint32_t raisedAt = 0;
    const std::string message = insertRange(1, 40, raisedAt);
    EXPECT_EQ(raisedAt, 20u);
    EXPECT_NE(message.find("(SQLSTATE 23000, native code 1062)"), std::string::npos) << message;
    EXPECT_EQ(queryScalar(connection, "SELECT COUNT(*) FROM " + table_), "20");
}

TEST_P(MariadbBulkTest, ClosingWithHeldExecutionsKeepsNothing)
{
    connection.BeginTrans();
    std::uint32_t raisedAt = 0;
    EXPECT_EQ(insertRange(1, 700, raisedAt), "");
    connection.Close();
    EXPECT_FALSE(connection.InTransaction());
    open(connection);
    EXPECT_EQ(queryScalar(connection, "SELECT COUNT(*) FROM " + table_), "0");
}

// A blocker's uncommitted row holds the inserts at id 50; then the server
// ends the session in the middle of the batch that waits for it.
TEST_P(MariadbBulkTest, AServerGoneInTheMiddleOfABatchIsAClearError)
{
    TADOConnection blocker;
    open(blocker);
    blocker.BeginTrans();
    execute(blocker, "INSERT INTO " + table_ + " (id) VALUES (50)");
    const std::string id = queryScalar(connection, "SELECT CONNECTION_ID()");

    auto killer = std::async(std::launch::async, [&] {
        TADOConnection watcher;
        open(watcher);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (queryScalar(watcher, "SELECT COUNT(*) FROM information_schema.innodb_trx"
                                    " WHERE trx_state = 'LOCK WAIT' AND trx_mysql_thread_id = " +
                                        id) == "0") {
            if (std::chrono::steady_clock::now() > deadline)
                throw Exception("The inserts never waited for the blocker.");
            // information_schema.innodb_trx takes InnoDB's locks: asked too
            // often, it slows down the inserts it watches.
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        execute(watcher, "KILL CONNECTION " + id);
    });
    connection.BeginTrans();
    std::uint32_t raisedAt = 0;
    std::string message = insertRange(1, 5000, raisedAt);
    killer.get();
    if (message.empty())
        message = commitError();
    // The first execution is never held: the batch starts with the second.
    EXPECT_NE(message.find(bulk() ? "Executions 2 to " : "Statement failed: "), std::string::npos)
        << message;
    EXPECT_NE(message.find("native code 2013"), std::string::npos) << message;
    EXPECT_NO_THROW(connection.RollbackTrans());
    EXPECT_THROW(execute(connection, "SELECT 1"), Exception);
    connection.Close();

    blocker.RollbackTrans();
    open(connection);
    EXPECT_EQ(queryScalar(connection, "SELECT COUNT(*) FROM " + table_), "0");
}

INSTANTIATE_TEST_SUITE_P(BulkExecution, MariadbBulkTest, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& param) {
                             return param.param ? "On" : "Off";
                         });

}  // namespace
