#include <cstdlib>
#include <map>
#include <string>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "platform/adodb/ADOCommand.h"
#include "platform/adodb/ADOConnection.h"
#include "tests/support/TestProviders.h"

using adodb::TADOCommand;
using adodb::TADOConnection;

using zeltrin::test::queryRows;
using zeltrin::test::queryScalar;

namespace {

// Autocommit stays off after a transaction and is switched on only for a
// statement outside one: a transaction after a transaction sends no SET of
// its own, and a statement outside one still commits by itself.
class MariadbAutocommitTest : public testing::Test {
protected:
    void SetUp() override
    {
        const char* text = std::getenv("ZELTRIN_TEST_MARIADB");
        if (text == nullptr || *text == '\0')
            GTEST_SKIP() << "ZELTRIN_TEST_MARIADB names no MariaDB server";
        connectionString_ = text;
        open(connection);
        open(observer);
        table_ = "autocommit_probe_" + std::to_string(getpid());
        run(connection, "DROP TABLE IF EXISTS " + table_);
        run(connection, "CREATE TABLE " + table_ +
                            " (id INTEGER PRIMARY KEY, n INTEGER NOT NULL) ENGINE = InnoDB");
        run(connection, "INSERT INTO " + table_ + " VALUES (1, 0)");
        update_.SetConnection(&connection);
        update_.SetCommandText("UPDATE " + table_ + " SET n = n + 1 WHERE id = 1");
        update_.SetPrepared(true);
    }

    void TearDown() override
    {
        if (table_.empty())
            return;
        connection.Close();
        run(observer, "DROP TABLE IF EXISTS " + table_);
    }

    void open(TADOConnection& c)
    {
        c.SetConnectionString(connectionString_);
        c.SetLoginPrompt(false);
        c.Open();
    }

    static void run(TADOConnection& c, const std::string& sql)
    {
        TADOCommand command;
        command.SetConnection(&c);
        command.SetCommandText(sql);
        command.Execute();
    }

    // The session's own counters of the statements it ran, read inside a
    // transaction so that reading them switches nothing.
    std::map<std::string, long long> counters()
    {
        std::map<std::string, long long> values;
        for (const std::string& row :
             queryRows(connection, "SELECT variable_name, variable_value"
                                   " FROM information_schema.session_status"
                                   " WHERE variable_name IN"
                                   " ('COM_SET_OPTION', 'COM_COMMIT', 'COM_ROLLBACK')")) {
            const std::size_t bar = row.find('|');
            values[row.substr(0, bar)] = std::stoll(row.substr(bar + 1));
        }
        return values;
    }

    // What the other session sees, which reads only committed rows.
    std::vector<std::string> committedRows()
    {
        return queryRows(observer, "SELECT id, n FROM " + table_ + " ORDER BY id");
    }

    std::string connectionString_;
    std::string table_;
    TADOConnection connection;
    TADOConnection observer;
    TADOCommand update_;
};

TEST_F(MariadbAutocommitTest, TransactionsInARowSwitchNothing)
{
    connection.BeginTrans();
    const std::map<std::string, long long> before = counters();
    for (int i = 0; i < 10; ++i) {
        update_.Execute();
        if (i % 2 == 0)
            connection.CommitTrans();
        else
            connection.RollbackTrans();
        connection.BeginTrans();
    }
    const std::map<std::string, long long> after = counters();
    connection.CommitTrans();
    EXPECT_EQ(after.at("COM_SET_OPTION") - before.at("COM_SET_OPTION"), 0);
    EXPECT_EQ(after.at("COM_COMMIT") - before.at("COM_COMMIT"), 5);
    EXPECT_EQ(after.at("COM_ROLLBACK") - before.at("COM_ROLLBACK"), 5);
    EXPECT_EQ(committedRows(), std::vector<std::string>{"1|5"});
}

// However the session came to have autocommit off (a transaction that
// committed, one rolled back, a SET of the caller's own), a statement outside
// a transaction commits by itself, and once switched on autocommit stays on.
TEST_F(MariadbAutocommitTest, AStatementOutsideATransactionCommitsByItself)
{
    const std::vector<std::string> endings{"commit", "rollback", "set"};
    int id = 1;
    for (const std::string& ending : endings) {
        SCOPED_TRACE(ending);
        if (ending == "set") {
            run(connection, "SET autocommit = 0");
        } else {
            connection.BeginTrans();
            update_.Execute();
            if (ending == "commit")
                connection.CommitTrans();
            else
                connection.RollbackTrans();
        }
        ++id;
        run(connection, "INSERT INTO " + table_ + " VALUES (" + std::to_string(id) + ", 0)");
        EXPECT_EQ(queryScalar(observer, "SELECT COUNT(*) FROM " + table_ +
                                            " WHERE id = " + std::to_string(id)),
                  "1");
        EXPECT_EQ(queryScalar(connection, "SELECT @@autocommit"), "1");
    }
    EXPECT_EQ(committedRows(), (std::vector<std::string>{"1|1", "2|0", "3|0", "4|0"}));
}

}  // namespace
