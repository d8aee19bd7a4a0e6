#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/adodb/ADOCommand.h"
#include "platform/adodb/ADOConnection.h"
#include "platform/adodb/ADOScalar.h"
#include "platform/adodb/ConnectionString.h"
#include "platform/sysutils/Exception.h"
#include "tests/support/TestProviders.h"

using adodb::ConnectionString;
using adodb::TADOCommand;
using adodb::TADOConnection;
using adodb::TADOScalar;

using zeltrin::test::queryRows;
using zeltrin::test::queryScalar;

namespace {

// A transaction whose statements, its queries among them, wait in the
// pipeline until a result is read or the transaction ends; with Pipelining=No
// every statement is answered at once. Either way the caller sees the same
// rows and the same failures.
class PostgresqlPipelinedTransactionTest : public testing::TestWithParam<bool> {
protected:
    void SetUp() override
    {
        const char* text = std::getenv("ZELTRIN_TEST_POSTGRESQL");
        if (text == nullptr || *text == '\0')
            GTEST_SKIP() << "ZELTRIN_TEST_POSTGRESQL names no PostgreSQL server";
        ConnectionString properties = ConnectionString::parse(text);
        if (!pipelined())
            properties.set("Pipelining", "No");
        connection.SetConnectionString(properties.toString());
        connection.SetLoginPrompt(false);
        connection.Open();
        run("CREATE TEMPORARY TABLE balances (id INTEGER PRIMARY KEY,"
            " balance INTEGER NOT NULL CHECK (balance >= 0))");
        run("INSERT INTO balances VALUES (1, 100), (2, 100), (3, 100)");
        for (TADOCommand* command : {&update_, &select_}) {
            command->SetConnection(&connection);
            command->SetPrepared(true);
        }
        update_.SetCommandText("UPDATE balances SET balance = balance + ? WHERE id = ?");
        select_.SetCommandText("SELECT balance FROM balances WHERE id = ?");
    }

    bool pipelined() const { return GetParam(); }

    void run(const std::string& sql)
    {
        TADOCommand command;
        command.SetConnection(&connection);
        command.SetCommandText(sql);
        command.Execute();
    }

    void update(int id, int delta)
    {
        update_.Parameters(0).SetValue(delta);
        update_.Parameters(1).SetValue(id);
        update_.Execute();
    }

    TADOScalar select(int id)
    {
        select_.Parameters(0).SetValue(id);
        return select_.ExecuteScalarAsync();
    }

    // A transaction like the load's, so that the prepared statements have run once.
    void warmUp()
    {
        connection.BeginTrans();
        update(1, 0);
        select(1).Value();
        connection.CommitTrans();
    }

    std::vector<std::string> balances()
    {
        return queryRows(connection, "SELECT id, balance FROM balances ORDER BY id");
    }

    TADOConnection connection;
    TADOCommand update_;
    TADOCommand select_;
};

TEST_P(PostgresqlPipelinedTransactionTest, AFailingStatementReportsItsOwnErrorAndNothingCommits)
{
    warmUp();
    connection.BeginTrans();
    std::string message;
    int raisedBy = 0;  // the statement whose call raised the failure, 6 for the commit
    try {
        update(1, -10);
        raisedBy = 2;
        update(2, -500);  // breaks the check
        raisedBy = 3;
        TADOScalar balance = select(1);
        raisedBy = 4;
        update(3, -10);
        raisedBy = 5;
        update(1, -10);
        raisedBy = 6;
        connection.CommitTrans();
        balance.Value();
        raisedBy = 0;
    } catch (const Exception& e) {
        message = e.Message();
    }
    ASSERT_NE(raisedBy, 0) << "the transaction committed";
    EXPECT_NE(message.find("violates check constraint"), std::string::npos) << message;
    EXPECT_NE(message.find("(SQLSTATE 23514)"), std::string::npos) << message;
    if (pipelined())
        EXPECT_EQ(message.rfind("Execution 2 of the transaction failed: ", 0), 0u) << message;
    else
        EXPECT_EQ(raisedBy, 2) << message;
    EXPECT_TRUE(connection.InTransaction());
    connection.RollbackTrans();
    EXPECT_EQ(balances(), (std::vector<std::string>{"1|100", "2|100", "3|100"}));

    // The connection goes on as before.
    connection.BeginTrans();
    update(3, 7);
    connection.CommitTrans();
    EXPECT_EQ(queryScalar(connection, "SELECT balance FROM balances WHERE id = 3"), "107");
}

TEST_P(PostgresqlPipelinedTransactionTest, AQuerysValueIsTheSameReadBeforeOrAfterLaterStatements)
{
    warmUp();
    connection.BeginTrans();
    update(1, 5);
    TADOScalar readAtOnce = select(1);
    EXPECT_EQ(readAtOnce.Value(), "105");
    update(1, 5);
    TADOScalar readLater = select(1);
    TADOScalar other = select(2);  // the same command again, before the first is read
    TADOScalar none = select(99);
    update(1, 5);
    update(2, 1);
    EXPECT_EQ(other.Value(), "100");
    connection.CommitTrans();
    EXPECT_EQ(readLater.Value(), "110");
    EXPECT_EQ(readAtOnce.Value(), "105");
    EXPECT_EQ(none.Value(), std::nullopt);
    EXPECT_EQ(balances(), (std::vector<std::string>{"1|115", "2|101", "3|100"}));
}

// A query that fails raises its own error when it is read (at once without
// pipelining), and the commit then says that the transaction was rolled back;
// unread, the commit raises it.
TEST_P(PostgresqlPipelinedTransactionTest, AFailingQueryRaisesItsErrorWhenReadOrAtTheCommit)
{
    warmUp();
    TADOCommand divide;
    divide.SetConnection(&connection);
    divide.SetCommandText("SELECT 1 / (balance - 100) FROM balances WHERE id = ?");
    divide.SetPrepared(true);
    for (const bool read : {true, false}) {
        SCOPED_TRACE(read ? "read" : "unread");
        connection.BeginTrans();
        std::string queryError;
        try {
            update(1, 1);
            divide.Parameters(0).SetValue(2);
            TADOScalar quotient = divide.ExecuteScalarAsync();
            update(1, 1);
            if (read)
                quotient.Value();
        } catch (const Exception& e) {
            queryError = e.Message();
        }
        std::string commitError;
        try {
            connection.CommitTrans();
        } catch (const Exception& e) {
            commitError = e.Message();
        }
        const std::string divisionByZero = "division by zero (SQLSTATE 22012)";
        if (read || !pipelined()) {
            EXPECT_NE(queryError.find(divisionByZero), std::string::npos) << queryError;
            EXPECT_NE(commitError.find("rolled it back"), std::string::npos) << commitError;
        } else {
            EXPECT_EQ(queryError, "");
            EXPECT_NE(commitError.find(divisionByZero), std::string::npos) << commitError;
        }
        if (connection.InTransaction())
            connection.RollbackTrans();
        EXPECT_EQ(balances(), (std::vector<std::string>{"1|100", "2|100", "3|100"}));
    }
}

// The answer is the one of the moment the query ran, even when it is read
// only after the transaction was rolled back or its connection closed.
TEST_P(PostgresqlPipelinedTransactionTest, AQuerysAnswerOutlivesTheRollbackAndTheConnection)
{
    warmUp();
    connection.BeginTrans();
    update(1, 5);
    TADOScalar rolledBack = select(1);
    connection.RollbackTrans();
    EXPECT_EQ(rolledBack.Value(), "105");
    EXPECT_EQ(balances(), (std::vector<std::string>{"1|100", "2|100", "3|100"}));

    connection.BeginTrans();
    update(1, 7);
    TADOScalar closed = select(1);
    connection.Close();
    EXPECT_EQ(closed.Value(), "107");
}

INSTANTIATE_TEST_SUITE_P(Pipelining, PostgresqlPipelinedTransactionTest, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& info) {
                             return info.param ? std::string("Pipelined") : std::string("PerRow");
                         });

}  // namespace
