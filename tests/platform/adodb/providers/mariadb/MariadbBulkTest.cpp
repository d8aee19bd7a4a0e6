#include <cstdint>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "platform/adodb/ADOCommand.h"
#include "platform/adodb/ADOConnection.h"
#include "platform/adodb/ADODataSet.h"
#include "platform/adodb/ConnectionString.h"
#include "tests/support/TestProviders.h"

using adodb::ConnectionString;
using adodb::TADOCommand;
using adodb::TADOConnection;
using adodb::Variant;

using zeltrin::test::queryScalar;

namespace {

// What only MariaDB's bulk execution has, with it (the default) and without:
// values of kinds a batch cannot carry. The cases it shares with PostgreSQL's
// pipeline are in DeferredExecutionTest.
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

    std::string connectionString_;
    std::string table_;
    TADOConnection connection;
};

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

INSTANTIATE_TEST_SUITE_P(BulkExecution, MariadbBulkTest, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& param) {
                             return param.param ? "On" : "Off";
                         });

}  // namespace
