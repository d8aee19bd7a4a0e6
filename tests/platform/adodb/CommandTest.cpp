/*
 * Runs one set of checks on commands, parameters and transactions against every provider that
 * testProviders lists, over the connection of the shared fixture. Most cases write through a
 * TADOCommand and read the table back as one string per row, with fields joined by "|" and null
 * shown as "<null>". The tests count on the branches table being empty when they start. Where
 * engines differ in behaviour, the provider's quirks choose the expected result, so a new provider
 * needs its quirks set correctly before these tests mean anything.
 */
#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/adodb/ADOCommand.h"
#include "platform/adodb/ADODataSet.h"
#include "platform/adodb/TransactionGuard.h"
#include "platform/sysutils/DatabaseError.h"
#include "platform/sysutils/Exception.h"
#include "platform/sysutils/UsageError.h"
#include "tests/support/TestProviders.h"

using adodb::IsolationLevel;
using adodb::TADOCommand;
using adodb::TADODataSet;
using adodb::TransactionGuard;
using adodb::Variant;

namespace {

using zeltrin::test::ProviderTest;

class CommandTest : public ProviderTest {
protected:
    std::vector<std::string> rows(const std::string& sql)
    {
        return zeltrin::test::queryRows(connection, sql);
    }

    // Builds a fresh command each time, so no parameter or prepared statement carries over between
    // calls. Bid is a key: a second call with the same value throws EDatabaseError, which several
    // tests use to provoke a failure.
    void insertBranch(std::uint32_t bid)
    {
        TADOCommand command;
        command.SetConnection(&connection);
        command.SetCommandText("INSERT INTO branches (Bid, Bbalance, Remark) VALUES (:a, :b, :c)");
        // Parameters are reached by position even though the markers have names.
        command.Parameters(0).SetValue(bid);
        command.Parameters(1).SetValue(std::int32_t{0});
        command.Parameters(2).SetValue("filler");
        command.Execute();
    }
};

TEST_P(CommandTest, TransactionsCommitAndRollBack)
{
    connection.BeginTrans();
    insertBranch(1);
    connection.CommitTrans();
    connection.BeginTrans();
    insertBranch(2);
    // The open transaction sees its own uncommitted row, so both are there until the rollback.
    EXPECT_EQ(rows("SELECT Bid FROM branches ORDER BY Bid"), (std::vector<std::string>{"1", "2"}));
    connection.RollbackTrans();
    EXPECT_FALSE(connection.InTransaction());
    EXPECT_EQ(rows("SELECT Bid FROM branches"), std::vector<std::string>{"1"});

    // The rollback ended the transaction, so there is nothing to commit, and that counts as
    // misuse, not as a database error.
    EXPECT_THROW(connection.CommitTrans(), EUsageError);
    connection.BeginTrans();
    // Transactions do not nest. The refused call leaves the first one open, so the rollback after
    // it is still valid.
    EXPECT_THROW(connection.BeginTrans(), EUsageError);
    connection.RollbackTrans();
}

// Every provider takes every level, on an open connection and when it opens;
// an engine may run a stricter one.
TEST_P(CommandTest, EveryIsolationLevelIsTaken)
{
    // Until a level is set the connection reports none, not the default of the engine.
    EXPECT_EQ(connection.IsolationLevel(), std::nullopt);
    const struct {
        IsolationLevel level;
        const char* name;  // as the engine reports it, lower case, "-" read as a blank
    } levels[] = {
        {IsolationLevel::ReadUncommitted, "read uncommitted"},
        {IsolationLevel::ReadCommitted, "read committed"},
        {IsolationLevel::RepeatableRead, "repeatable read"},
        {IsolationLevel::Serializable, "serializable"},
    };
    for (const auto& [level, name] : levels) {
        SCOPED_TRACE(name);
        // The first pass sets the level on an open connection; the second closes and reopens it to
        // show that the setting is applied again.
        for (const bool reopen : {false, true}) {
            connection.SetIsolationLevel(level);
            if (reopen) {
                connection.Close();
                connection.Open();
            }
            EXPECT_EQ(connection.IsolationLevel(), level);
            connection.BeginTrans();
            // Shows that a write works at this level. Rolling it back frees key 1 for the next of
            // the eight passes.
            insertBranch(1);
            connection.RollbackTrans();
            // Null for a provider that has no such query; then only the level kept by the
            // connection is checked.
            if (const char* query = provider().quirks.isolationQuery) {
                std::string reported = zeltrin::test::queryScalar(connection, query);
                // Engines spell the level differently: "REPEATABLE-READ" becomes "repeatable read"
                // here.
                std::transform(reported.begin(), reported.end(), reported.begin(), [](char c) {
                    return c == '-' ? ' ' : static_cast<char>(std::tolower(c));
                });
                EXPECT_EQ(reported, name);
            }
        }
    }
}

TEST_P(CommandTest, TransactionGuardRollsBackUnlessCommitted)
{
    // The exception leaves the block before commit, so the guard's destructor rolls back. The
    // first insert, which had succeeded, must vanish too.
    EXPECT_THROW(
        {
            TransactionGuard transaction(connection);
            insertBranch(1);
            insertBranch(1);  // the key is taken: throws before commit
            transaction.commit();
        },
        EDatabaseError);
    EXPECT_FALSE(connection.InTransaction());
    EXPECT_TRUE(rows("SELECT Bid FROM branches").empty());
    {
        // After commit the destructor has nothing left to undo, so the row stays.
        TransactionGuard transaction(connection);
        insertBranch(2);
        transaction.commit();
    }
    EXPECT_EQ(rows("SELECT Bid FROM branches"), std::vector<std::string>{"2"});
}

TEST_P(CommandTest, FailedStatementInsideTransaction)
{
    connection.BeginTrans();
    insertBranch(1);
    EXPECT_THROW(insertBranch(1), EDatabaseError);
    // On some engines one failed statement spoils the whole transaction: only a rollback is
    // possible and row 1 is lost. The others carry on, and the commit keeps rows 1 and 2.
    if (provider().quirks.failedStatementAbortsTransaction) {
        connection.RollbackTrans();
        EXPECT_TRUE(rows("SELECT Bid FROM branches").empty());
        return;
    }
    insertBranch(2);
    connection.CommitTrans();
    EXPECT_EQ(rows("SELECT Bid FROM branches ORDER BY Bid"), (std::vector<std::string>{"1", "2"}));
}

// One command, executed again and again with new values, prepared or not.
TEST_P(CommandTest, InsertRunsAgainWithNewValues)
{
    for (const bool prepared : {true, false}) {
        SCOPED_TRACE(prepared ? "prepared" : "not prepared");
        // Both passes insert the keys 0 to 2, so the rows of the first must go before the second.
        execute("DELETE FROM accounts");
        TADOCommand command;
        command.SetConnection(&connection);
        command.SetCommandText(
            "INSERT INTO accounts (Aid, Bid, Abalance, Remark) VALUES (?, ?, ?, ?)");
        command.SetPrepared(prepared);
        ASSERT_EQ(command.ParameterCount(), 4);
        TransactionGuard transaction(connection);
        for (std::uint32_t i = 0; i < 3; ++i) {
            command.Parameters(0).SetValue(i);
            command.Parameters(1).SetValue(i / 2);
            // Cast before subtracting: with i at 0, the unsigned subtraction would wrap to
            // 4294967295 instead of giving -1.
            command.Parameters(2).SetValue(static_cast<std::int32_t>(i) - 1);
            command.Parameters(3).SetValue("row " + std::to_string(i));
            // Some providers queue a prepared command from its second execution on and cannot know
            // its row count yet, so they answer -1. The first execution, and each one that is not
            // prepared, must answer 1.
            const bool queued = prepared && i > 0 && provider().quirks.queuesRepeatedExecutions;
            EXPECT_EQ(zeltrin::test::recordsAffected(command), queued ? -1 : 1);
        }
        transaction.commit();
        // Read after the commit, when queued executions must have reached the table as well.
        EXPECT_EQ(rows("SELECT * FROM accounts ORDER BY Aid"),
                  (std::vector<std::string>{"0|0|-1|row 0", "1|0|0|row 1", "2|1|1|row 2"}));
    }
}

// Each execution answers the rows it changed itself, never a count another
// statement on the connection left behind, whether it changed rows before or not.
TEST_P(CommandTest, ExecuteAnswersTheRowsItChanged)
{
    for (std::uint32_t bid : {1, 2, 3})
        insertBranch(bid);
    // Prepared only where executions are not queued, since a queued one would answer -1 and leave
    // no count to check.
    const bool prepared = !provider().quirks.queuesRepeatedExecutions;
    TADOCommand update;
    update.SetConnection(&connection);
    update.SetCommandText("UPDATE branches SET Bbalance = Bbalance + 1 WHERE Bid >= ?");
    update.SetPrepared(prepared);
    TADOCommand remove;
    remove.SetConnection(&connection);
    remove.SetCommandText("DELETE FROM branches WHERE Bid = ?");
    remove.SetPrepared(prepared);
    auto run = [](TADOCommand& command, std::uint32_t bid) {
        command.Parameters(0).SetValue(bid);
        return zeltrin::test::recordsAffected(command);
    };
    // Updates and deletes alternate so that a count left over from the other statement would show.
    // Update 10 matches nothing and must answer 0 right after a delete that answered 1; once row 3
    // is gone, update 1 changes rows 1 and 2, and update 2 only row 2.
    EXPECT_EQ(run(update, 10), 0);
    EXPECT_EQ(run(remove, 3), 1);
    EXPECT_EQ(run(update, 10), 0);
    EXPECT_EQ(run(update, 1), 2);
    EXPECT_EQ(run(remove, 3), 0);
    EXPECT_EQ(run(update, 10), 0);
    EXPECT_EQ(run(update, 2), 1);
}

TEST_P(CommandTest, UnsignedValuesAboveTheSignedRange)
{
    TADOCommand command;
    command.SetConnection(&connection);
    command.SetCommandText(
        "INSERT INTO history (Tid, Bid, Aid, Delta, Remark) VALUES (?, ?, ?, ?, ?)");
    command.Parameters(0).SetValue(std::uint32_t{1});
    command.Parameters(1).SetValue(std::uint32_t{2});
    command.Parameters(2).SetValue(std::uint32_t{3});
    // The smallest 32-bit value, written as a subtraction because 2147483648 by itself does not
    // fit an int.
    command.Parameters(3).SetValue(std::int32_t{-2147483647 - 1});
    command.Parameters(4).SetValue("x");
    command.Execute();
    EXPECT_EQ(rows("SELECT Tid, Bid, Aid, Delta, Remark FROM history"),
              std::vector<std::string>{"1|2|3|-2147483648|x"});
}

TEST_P(CommandTest, MarkersInStringsAndCommentsAreLeftAlone)
{
    TADOCommand command;
    command.SetConnection(&connection);
    // Only :a and the ? after it are parameters; the rest stand in a block comment, a line comment
    // and a string. The doubled quote does not end the string, so the ? behind it is still text.
    command.SetCommandText("INSERT INTO branches /* :x ? */ (Bid, Bbalance, Remark) -- :y ?\n"
                           "VALUES (:a, ?, ':b ? '' ?')");
    ASSERT_EQ(command.ParameterCount(), 2);
    EXPECT_EQ(command.Parameters(0).Name(), "a");
    // A ? marker has no name, but it takes its place in the same numbering as the named ones.
    EXPECT_EQ(command.Parameters(1).Name(), "");
    command.Parameters(0).SetValue(std::uint32_t{7});
    command.Parameters(1).SetValue(std::int32_t{70});
    // These providers also count the markers inside comments, so two values are too few for them
    // and Execute has to throw.
    if (provider().quirks.countsMarkersInComments) {
        EXPECT_THROW(command.Execute(), Exception);
        return;
    }
    EXPECT_EQ(zeltrin::test::recordsAffected(command), 1);
    EXPECT_EQ(rows("SELECT * FROM branches"), std::vector<std::string>{"7|70|:b ? ' ?"});
}

TEST_P(CommandTest, NullValues)
{
    TADOCommand command;
    command.SetConnection(&connection);
    command.SetCommandText("INSERT INTO branches (Bid, Bbalance, Remark) VALUES (?, ?, ?)");
    command.Parameters(0).SetValue(std::uint32_t{1});
    command.Parameters(1).SetValue(Variant::Null());
    command.Parameters(2).SetValue(Variant::Null());
    command.Execute();
    // The same command runs again, so both parameters go from null to a value.
    command.Parameters(0).SetValue(std::uint32_t{2});
    command.Parameters(1).SetValue(std::int32_t{5});
    command.Parameters(2).SetValue("");
    command.Execute();

    TADODataSet dataSet;
    dataSet.SetConnection(&connection);
    dataSet.SetCommandText("SELECT Bbalance, Remark FROM branches ORDER BY Bid");
    dataSet.Open();
    EXPECT_TRUE(dataSet.Fields(0).IsNull());
    // Null reads as 0 or as empty text, so IsNull is the only way to tell it from a stored 0 or
    // "".
    EXPECT_EQ(dataSet.Fields(0).AsInteger(), 0);
    EXPECT_TRUE(dataSet.Fields(1).IsNull());
    EXPECT_EQ(dataSet.Fields(1).AsString(), "");
    dataSet.Next();
    EXPECT_EQ(dataSet.Fields(0).AsInteger(), 5);
    EXPECT_FALSE(dataSet.Fields(1).IsNull());  // empty text is not null
    EXPECT_EQ(dataSet.Fields(1).AsString(), "");
}

// A prepared command keeps its statement, and a driver may keep a value bound
// from one execution to the next: each row must still get the value set for it,
// also when a parameter goes from a number to null and back, or changes its type.
TEST_P(CommandTest, PreparedCommandSendsEachRowsValues)
{
    TADOCommand command;
    command.SetConnection(&connection);
    command.SetCommandText("INSERT INTO branches (Bid, Bbalance, Remark) VALUES (?, ?, ?)");
    command.SetPrepared(true);
    // The order matters: 7 repeats, gives way to null and returns; -8 comes first as a 64-bit and
    // then as a 32-bit value; 0 stands right before null, so the two cannot be confused unnoticed.
    const std::vector<Variant> balances = {std::int32_t{7},  std::int32_t{7},  Variant::Null(),
                                           std::int32_t{7},  std::int64_t{-8}, std::int32_t{-8},
                                           std::uint32_t{8}, std::int32_t{0},  Variant::Null()};
    // Set once, before the loop: a parameter keeps its value from one Execute to the next.
    command.Parameters(2).SetValue("filler");
    for (std::size_t i = 0; i < balances.size(); ++i) {
        command.Parameters(0).SetValue(static_cast<std::uint32_t>(i));
        command.Parameters(1).SetValue(balances[i]);
        command.Execute();
    }
    EXPECT_EQ(rows("SELECT Bid, Bbalance FROM branches ORDER BY Bid"),
              (std::vector<std::string>{"0|7", "1|7", "2|<null>", "3|7", "4|-8", "5|-8", "6|8",
                                        "7|0", "8|<null>"}));
}

TEST_P(CommandTest, ExecuteReportsChangedRows)
{
    for (std::uint32_t bid = 1; bid <= 3; ++bid)
        insertBranch(bid);
    // The balances start at 0, so both matching rows really change and the answer is 2 whether an
    // engine counts matched or altered rows.
    EXPECT_EQ(execute("UPDATE branches SET Bbalance = 1 WHERE Bid >= 2"), 2);
    EXPECT_EQ(execute("UPDATE branches SET Bbalance = 1 WHERE Bid > 100"), 0);
    EXPECT_EQ(execute("DELETE FROM branches"), 3);
}

// A statement whose rows nobody reads must not keep the table busy.
TEST_P(CommandTest, UnreadRowsAreReleased)
{
    for (std::uint32_t bid = 1; bid <= 3; ++bid)
        insertBranch(bid);
    TADOCommand select;
    select.SetConnection(&connection);
    select.SetCommandText("SELECT * FROM branches");
    select.SetPrepared(true);
    // Execute returns no rows to the caller. The command stays alive and prepared while the table
    // is dropped, so the release has to happen here and not in its destructor.
    select.Execute();
    EXPECT_NO_THROW(execute("DROP TABLE branches"));
}

TEST_P(CommandTest, ErrorsCarryTheEnginesText)
{
    insertBranch(1);
    TADOCommand command;
    command.SetConnection(&connection);
    const struct {
        const char* sql;
        const char* text;
        DatabaseErrorKind kind;
    } cases[] = {
        {"SELECT * FROM nosuchtable", "nosuchtable", DatabaseErrorKind::Syntax},
        {"SELEC 1", provider().quirks.syntaxErrorWording, DatabaseErrorKind::Syntax},
        {"INSERT INTO branches (Bid) VALUES (1)", provider().quirks.duplicateKeyWording,
         DatabaseErrorKind::Constraint},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sql);
        command.SetCommandText(c.sql);
        try {
            command.Execute();
            // Without this a statement that wrongly succeeds would pass unnoticed, because the
            // checks stand in the handler.
            ADD_FAILURE() << "no exception";
        } catch (const EDatabaseError& e) {
            EXPECT_NE(e.Message().find(c.text), std::string::npos) << e.Message();
            EXPECT_EQ(e.kind(), c.kind) << e.Message();
        }
    }
}

TEST_P(CommandTest, BadUse)
{
    TADOCommand command;
    command.SetCommandText("DELETE FROM branches WHERE Bid = ?");
    EXPECT_THROW(command.Execute(), EUsageError);  // no connection
    command.SetConnection(&connection);
    // The text has one marker, so 0 is the only valid index.
    EXPECT_THROW(command.Parameters(1), EUsageError);
    EXPECT_THROW(command.Parameters(-1), EUsageError);
    command.SetCommandText("");
    EXPECT_THROW(command.Execute(), EUsageError);
    command.SetCommandText("SELECT 1; SELECT 2");
    // Two statements in one text run on some providers and are refused by others; the refusal may
    // be any Exception, as its type is not fixed here.
    if (provider().quirks.runsStatementBatches) {
        EXPECT_NO_THROW(command.Execute());
    } else {
        EXPECT_THROW(command.Execute(), Exception);
    }

    command.SetCommandText("DELETE FROM branches");
    connection.Close();
    // The command still points to the connection, which is now closed: that is misuse as well, not
    // a database error.
    EXPECT_THROW(command.Execute(), EUsageError);
}

// Closing the connection drops the command's prepared statement; it is prepared
// again on the next Execute.
TEST_P(CommandTest, PreparedCommandOutlivesReopenedConnection)
{
    TADOCommand command;
    command.SetConnection(&connection);
    command.SetCommandText("INSERT INTO branches (Bid) VALUES (?)");
    command.SetPrepared(true);
    command.Parameters(0).SetValue(std::uint32_t{1});
    command.Execute();
    connection.Close();
    connection.Open();
    // Only the value is new; the text, the connection and the prepared setting stay with the
    // command across the reopening.
    command.Parameters(0).SetValue(std::uint32_t{2});
    command.Execute();
    EXPECT_EQ(rows("SELECT Bid FROM branches ORDER BY Bid"), (std::vector<std::string>{"1", "2"}));
}

// Runs every TEST_P of this fixture once per provider and uses providerName to label each instance
// in the test names.
INSTANTIATE_TEST_SUITE_P(Providers, CommandTest, testing::ValuesIn(zeltrin::test::testProviders()),
                         zeltrin::test::providerName);

}  // namespace
