/*
 * Provokes failures on a live PostgreSQL server and checks what each EDatabaseError carries: its
 * kind, its SQLSTATE, its native code and the SQLSTATE quoted in its message. The fixture opens
 * two connections from one connection string; the table's cases fail on the first, while the
 * second supplies the row lock or the concurrent change. The cases are lambdas run by one loop,
 * which rolls back the transactions a case left open before the next one starts. The bool
 * parameter switches pipelining, so each test runs twice.
 */
#include <cstdlib>
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "platform/adodb/ADOCommand.h"
#include "platform/adodb/ADOConnection.h"
#include "platform/adodb/ConnectionString.h"
#include "platform/sysutils/DatabaseError.h"
#include "tests/support/TestProviders.h"

using adodb::ConnectionString;
using adodb::TADOCommand;
using adodb::TADOConnection;

// Real failures on the test server, each with the kind and the SQLSTATE the
// provider reports for it, with pipelining and without.
namespace {

using Kind = DatabaseErrorKind;

class PostgresqlErrorTest : public testing::TestWithParam<bool> {
protected:
    void SetUp() override
    {
        const char* text = std::getenv("ZELTRIN_TEST_POSTGRESQL");
        if (text == nullptr || *text == '\0')
            GTEST_SKIP() << "ZELTRIN_TEST_POSTGRESQL names no PostgreSQL server";
        ConnectionString properties = ConnectionString::parse(text);
        properties.set("Pipelining", GetParam() ? "Yes" : "No");
        connectionString_ = properties.toString();
        open(connection);
        open(other);
        // A run that died before TearDown leaves its table behind, and CREATE TABLE would then
        // fail.
        execute(connection, "DROP TABLE IF EXISTS error_cases");
        execute(connection,
                "CREATE TABLE error_cases (id INTEGER PRIMARY KEY, name TEXT NOT NULL)");
        execute(connection, "INSERT INTO error_cases VALUES (1, 'one')");
    }

    void TearDown() override
    {
        // GoogleTest calls TearDown even after SetUp has skipped the test; no connection was
        // opened then, so the drop depends on Connected().
        if (connection.Connected())
            execute(connection, "DROP TABLE IF EXISTS error_cases");
    }

    void open(TADOConnection& on)
    {
        on.SetConnectionString(connectionString_);
        on.SetLoginPrompt(false);
        on.Open();
    }

    static void execute(TADOConnection& on, const std::string& sql)
    {
        TADOCommand command;
        command.SetConnection(&on);
        command.SetCommandText(sql);
        command.Execute();
    }

    std::string connectionString_;
    TADOConnection connection;
    TADOConnection other;
};

using zeltrin::test::errorOf;

TEST_P(PostgresqlErrorTest, KindAndSqlstateOfEachFailure)
{
    // The lambdas capture the fixture by reference and do nothing until the loop calls them. They
    // share one table, so their order and the rollback between them matter.
    const struct {
        const char* name;
        std::function<void()> fail;
        Kind kind;
        const char* sqlState;
    } cases[] = {
        {"unique", [&] { execute(connection, "INSERT INTO error_cases VALUES (1, 'again')"); },
         Kind::Constraint, "23505"},
        {"not null", [&] { execute(connection, "INSERT INTO error_cases VALUES (2, NULL)"); },
         Kind::Constraint, "23502"},
        {"syntax", [&] { execute(connection, "SELEC 1"); }, Kind::Syntax, "42601"},
        {"unknown table", [&] { execute(connection, "SELECT * FROM nosuchtable"); }, Kind::Syntax,
         "42P01"},
        // A prepared command's repeated executions in a transaction are queued
        // with pipelining; the failure comes with the commit.
        {"queued duplicate",
         [&] {
             TADOCommand insert;
             insert.SetConnection(&connection);
             insert.SetCommandText("INSERT INTO error_cases VALUES (?, 'x')");
             insert.SetPrepared(true);
             connection.BeginTrans();
             // The third execution repeats id 5, which the first inserted in the same transaction.
             // Without pipelining that Execute raises the error and CommitTrans is not reached;
             // either way the rollback in the loop removes 5 and 6 again.
             for (std::int32_t id : {5, 6, 5}) {
                 insert.Parameters(0).SetValue(id);
                 insert.Execute();
             }
             connection.CommitTrans();
         },
         Kind::Constraint, "23505"},
        {"read-only transaction",
         [&] {
             connection.BeginTrans();
             // SET TRANSACTION holds for the current transaction only, so the loop's rollback
             // makes the connection writable again. The DELETE must be refused, or the row with id
             // 1 would be missing for the cases below.
             execute(connection, "SET TRANSACTION READ ONLY");
             execute(connection, "DELETE FROM error_cases");
         },
         Kind::ReadOnly, "25006"},
        {"row locked by another connection",
         [&] {
             // The uncommitted UPDATE keeps row 1 locked. Without a lock_timeout the second UPDATE
             // would wait for a rollback that comes only after this lambda returns; SET LOCAL
             // confines the 10 ms limit to this transaction.
             other.BeginTrans();
             execute(other, "UPDATE error_cases SET name = 'other' WHERE id = 1");
             connection.BeginTrans();
             execute(connection, "SET LOCAL lock_timeout = '10ms'");
             execute(connection, "UPDATE error_cases SET name = 'mine' WHERE id = 1");
         },
         Kind::Busy, "55P03"},
        {"concurrent update",
         [&] {
             connection.BeginTrans();
             // The isolation level has to be set before the transaction's first query. The SELECT
             // then fixes the snapshot, the other connection's UPDATE commits by itself because it
             // has no BeginTrans, and the last UPDATE meets a row changed since the snapshot.
             execute(connection, "SET TRANSACTION ISOLATION LEVEL REPEATABLE READ");
             execute(connection, "SELECT * FROM error_cases");
             execute(other, "UPDATE error_cases SET name = 'other' WHERE id = 1");
             execute(connection, "UPDATE error_cases SET name = 'mine' WHERE id = 1");
         },
         Kind::Serialization, "40001"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const EDatabaseError error = errorOf(c.fail);
        EXPECT_EQ(error.kind(), c.kind) << error.Message();
        EXPECT_EQ(error.sqlState(), c.sqlState) << error.Message();
        EXPECT_EQ(error.nativeCode(), 0);  // PostgreSQL has none
        EXPECT_NE(error.Message().find(std::string("(SQLSTATE ") + c.sqlState + ")"),
                  std::string::npos)
            << error.Message();
        // PostgreSQL refuses further statements in a failed transaction until it is rolled back.
        // The other connection needs it too: its open UPDATE would keep row 1 locked, and its next
        // UPDATE would stay uncommitted.
        for (TADOConnection* on : {&connection, &other}) {
            if (on->InTransaction())
                on->RollbackTrans();
        }
    }
}

// libpq's own failure has no SQLSTATE.
TEST_P(PostgresqlErrorTest, UnreachableServerIsAConnectionFailure)
{
    // Starts from the working connection string and replaces only the address, so the failure
    // comes from connecting. Nothing normally listens on port 1 of the local machine, and the
    // attempt is refused without a wait.
    ConnectionString properties = ConnectionString::parse(connectionString_);
    properties.set("Data Source", "127.0.0.1");
    properties.set("Port", "1");
    TADOConnection unreachable;
    unreachable.SetConnectionString(properties.toString());
    unreachable.SetLoginPrompt(false);
    const EDatabaseError error = errorOf([&] { unreachable.Open(); });
    EXPECT_EQ(error.kind(), Kind::Connection) << error.Message();
    EXPECT_EQ(error.sqlState(), "");
}

INSTANTIATE_TEST_SUITE_P(Pipelining, PostgresqlErrorTest, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& pipelining) {
                             return pipelining.param ? "Pipelined" : "PerRow";
                         });

}  // namespace
