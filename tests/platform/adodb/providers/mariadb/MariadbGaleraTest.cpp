#include <chrono>
#include <cstdlib>
#include <future>
#include <optional>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "ado/ADOCommunicator.h"
#include "ado/ADOLoadLayer.h"
#include "framework/LineSink.h"
#include "load/LoadReport.h"
#include "load/LoadRunner.h"
#include "platform/adodb/ADOCommand.h"
#include "platform/adodb/ADOConnection.h"
#include "platform/adodb/ADODataSet.h"
#include "platform/adodb/ConnectionString.h"
#include "platform/sysutils/DatabaseError.h"
#include "platform/sysutils/Exception.h"
#include "tests/support/TestProviders.h"

using adodb::ConnectionString;
using adodb::TADOCommand;
using adodb::TADOConnection;
using adodb::TADODataSet;

using zeltrin::test::queryScalar;

// The three-node Galera cluster that scripts/test-env.d/galera.sh starts. Every
// read on another node than the writer's waits for the writes the cluster has
// committed before it (causal reads, wsrep_sync_wait).
namespace {

const char* const nodeVariables[] = {"ZELTRIN_TEST_GALERA_1", "ZELTRIN_TEST_GALERA_2",
                                     "ZELTRIN_TEST_GALERA_3"};

class MariadbGaleraTest : public testing::Test {
protected:
    void SetUp() override
    {
        for (int node = 0; node < 3; ++node) {
            const char* text = std::getenv(nodeVariables[node]);
            if (text == nullptr || *text == '\0')
                GTEST_SKIP() << nodeVariables[node] << " names no Galera node";
            nodes_[node] = text;
        }
        // The four tables, made again empty through node 1.
        source_.emplace(zeltrin::test::TestProvider{"Galera", "mariadb", nodes_[0], {}});
    }

    // The connection string of node 1 to 3.
    const std::string& node(int number) const { return nodes_[number - 1]; }

    // An open connection to a node whose reads and writes wait for the cluster.
    static void openCausal(TADOConnection& connection, const std::string& text)
    {
        connection.SetConnectionString(text);
        connection.SetLoginPrompt(false);
        connection.Open();
        execute(connection, "SET SESSION wsrep_sync_wait = 3");
    }

    static long long execute(TADOConnection& connection, const std::string& sql)
    {
        TADOCommand command;
        command.SetConnection(&connection);
        command.SetCommandText(sql);
        return zeltrin::test::recordsAffected(command);
    }

    // Table counts on a node: "branches|tellers|accounts".
    static std::string counts(const std::string& text)
    {
        TADOConnection connection;
        openCausal(connection, text);
        return queryScalar(connection, "SELECT COUNT(*) FROM branches") + "|" +
               queryScalar(connection, "SELECT COUNT(*) FROM tellers") + "|" +
               queryScalar(connection, "SELECT COUNT(*) FROM accounts");
    }

    std::string nodes_[3];
    std::optional<zeltrin::test::TestDataSource> source_;
};

TEST_F(MariadbGaleraTest, AGenerationThroughNode1IsReadOnNode3)
{
    TStringLines log;
    TADOCommunicator communicator(&log, node(1));
    ASSERT_TRUE(communicator.connect());
    ASSERT_TRUE(communicator.generateData()) << communicator.lastError();
    communicator.disconnect();

    EXPECT_EQ(counts(node(3)), "1|10|100000");
    TADOConnection third;
    openCausal(third, node(3));
    EXPECT_EQ(queryScalar(third, "SELECT SUM(Aid) FROM accounts"), "4999950000");
    EXPECT_EQ(queryScalar(third, "SELECT COUNT(*) FROM accounts WHERE Bid = 0"), "100000");
}

// The program's conflict test through node 2, then the same conflict between
// two nodes: the second Post finds the row changed by the first.
TEST_F(MariadbGaleraTest, TheConflictTestRefusesTheSecondChangeAcrossNodes)
{
    TADOConnection first;
    openCausal(first, node(1));
    for (int tid = 0; tid < 10; ++tid)
        execute(first, "INSERT INTO tellers (Tid, Bid, Tbalance, Remark) VALUES (" +
                           std::to_string(tid) + ", 0, 0, 'filler')");

    TStringLines log;
    TADOCommunicator communicator(&log, node(2));
    ASSERT_TRUE(communicator.connect());
    TStringLines memo;
    ASSERT_TRUE(communicator.testConcurrentEdit(0, memo));
    ASSERT_EQ(memo.lines.size(), 10u);
    EXPECT_EQ(memo.lines[6], "1: Řádek změněn");
    EXPECT_EQ(memo.lines[8].rfind("2: Při změně řádku došlo k chybě - ", 0), 0u) << memo.lines[8];
    communicator.disconnect();

    TADOConnection third;
    openCausal(third, node(3));
    EXPECT_EQ(queryScalar(third, "SELECT COUNT(*) FROM tellers WHERE Remark = 'filler'"), "10");

    TADODataSet onFirst;
    onFirst.SetConnection(&first);
    onFirst.SetCommandText("SELECT Remark FROM tellers WHERE Tid = 1");
    onFirst.Open();
    TADODataSet onThird;
    onThird.SetConnection(&third);
    onThird.SetCommandText("SELECT Remark FROM tellers WHERE Tid = 1");
    onThird.Open();
    onFirst.Edit();
    onFirst.Fields(0).SetAsString("first");
    onFirst.Post();
    onThird.Edit();
    onThird.Fields(0).SetAsString("third");
    try {
        onThird.Post();
        FAIL() << "the second change was saved";
    } catch (const Exception& e) {
        EXPECT_NE(e.Message().find("změnil nebo smazal jiný uživatel"), std::string::npos)
            << e.Message();
    }
    EXPECT_TRUE(onThird.Editing());
    onThird.Cancel();
    TADOConnection second;
    openCausal(second, node(2));
    EXPECT_EQ(queryScalar(second, "SELECT Remark FROM tellers WHERE Tid = 1"), "first");
}

// A transaction that a write through another node aborts (the cluster's
// brute-force abort) fails with a serialization failure at its next
// statement; rolled back and run again on the same connection, it counts once.
TEST_F(MariadbGaleraTest, ATransactionAbortedByTheClusterRunsAgainCleanly)
{
    TADOConnection first;
    openCausal(first, node(1));
    execute(first, "INSERT INTO branches (Bid, Bbalance, Remark) VALUES (0, 0, 'x')");
    TADOConnection second;
    openCausal(second, node(2));

    TADOCommand update;
    update.SetConnection(&first);
    update.SetCommandText("UPDATE branches SET Bbalance = Bbalance + :d WHERE Bid = 0");
    update.SetPrepared(true);
    TADOCommand insert;
    insert.SetConnection(&first);
    insert.SetCommandText(
        "INSERT INTO history (Tid, Bid, Aid, Delta, Remark) VALUES (0, 0, 0, :d, 'x')");
    insert.SetPrepared(true);
    const auto attempt = [&](int delta) {
        update.Parameters(0).SetValue(delta);
        update.Execute();
        insert.Parameters(0).SetValue(delta);
        insert.Execute();
    };
    first.BeginTrans();
    attempt(1);
    attempt(1);
    execute(second, "UPDATE branches SET Bbalance = Bbalance + 100 WHERE Bid = 0");
    const EDatabaseError aborted = zeltrin::test::errorOf([&] {
        attempt(1);
        first.CommitTrans();
    });
    EXPECT_EQ(aborted.kind(), DatabaseErrorKind::Serialization) << aborted.Message();
    if (first.InTransaction())
        first.RollbackTrans();
    first.BeginTrans();
    attempt(1);
    attempt(1);
    first.CommitTrans();

    TADOConnection third;
    openCausal(third, node(3));
    EXPECT_EQ(queryScalar(third, "SELECT Bbalance FROM branches WHERE Bid = 0"), "102");
    EXPECT_EQ(queryScalar(third, "SELECT COUNT(*) FROM history"), "2");
}

// On a node every execution of a transaction goes as a prepared one, whatever
// Pipelining says: sent as one text of several statements, transactions that
// lost certification left rows behind (a dozen extra history rows in 2400
// transactions of six clients on three nodes).
TEST_F(MariadbGaleraTest, ANodeGetsEveryExecutionOnItsOwn)
{
    ConnectionString pipelined = ConnectionString::parse(node(1));
    pipelined.set("Pipelining", "Yes");
    TADOConnection connection;
    openCausal(connection, pipelined.toString());
    execute(connection, "INSERT INTO branches (Bid, Bbalance, Remark) VALUES (0, 0, 'x')");
    TADOCommand update;
    update.SetConnection(&connection);
    update.SetCommandText("UPDATE branches SET Bbalance = Bbalance + :d WHERE Bid = 0");
    update.SetPrepared(true);
    TADOCommand insert;
    insert.SetConnection(&connection);
    insert.SetCommandText(
        "INSERT INTO history (Tid, Bid, Aid, Delta, Remark) VALUES (0, 0, 0, :d, 'x')");
    insert.SetPrepared(true);
    const auto transaction = [&] {
        connection.BeginTrans();
        update.Parameters(0).SetValue(1);
        update.Execute();
        insert.Parameters(0).SetValue(1);
        insert.Execute();
        connection.CommitTrans();
    };
    const auto executions = [&] {
        return std::stoll(queryScalar(connection, "SELECT variable_value FROM"
                                                  " information_schema.session_status WHERE"
                                                  " variable_name = 'COM_STMT_EXECUTE'"));
    };
    transaction();
    const long long first = executions();
    const long long before = executions();
    transaction();
    EXPECT_EQ(executions() - before - (before - first), 2);
}

// Clients spread over the three nodes all change the one branch row: a
// transaction that loses certification on its node is retried, none fails,
// and the balances read back through node 1 hold.
TEST_F(MariadbGaleraTest, LoadSpreadOverTheNodesRetriesCertificationFailures)
{
    TStringLines log;
    TADOCommunicator communicator(&log, node(1));
    ASSERT_TRUE(communicator.connect());
    ASSERT_TRUE(communicator.generateData()) << communicator.lastError();
    communicator.disconnect();

    TLoadSettings settings;
    settings.clients = 6;
    settings.transactionsPerClient = 40;
    TADOLoadLayer layer({node(1), node(2), node(3)});
    TLoadRunner runner(layer, settings);
    runner.start();
    const TLoadResult result = runner.wait();
    EXPECT_EQ(result.error, "");
    EXPECT_EQ(result.failed, 0u) << result.firstFailure;
    EXPECT_EQ(result.completed, 240u);
    EXPECT_GT(result.retries[static_cast<int>(TRetryKind::Serialization)], 0u);
    EXPECT_TRUE(loadSucceeded(result)) << loadSummary(result).back();

    TADOConnection third;
    openCausal(third, node(3));
    EXPECT_EQ(queryScalar(third, "SELECT COUNT(*) FROM history"), "240");
}

// A fourth node of this test's own joins the cluster; it is killed while a
// generation through it waits for a blocker's row in the middle of the
// accounts. The generation fails clearly, the survivors hold no part of the
// accounts, and a new connection to another node generates again.
class MariadbGaleraKillTest : public MariadbGaleraTest {
protected:
    void SetUp() override
    {
        MariadbGaleraTest::SetUp();
        if (IsSkipped())
            return;
        ASSERT_EQ(std::system(nodeScript("start").c_str()), 0) << "node 4 did not start";
        started_ = true;
        ConnectionString fourth = ConnectionString::parse(node(1));
        fourth.set("Port", "33174");
        fourth_ = fourth.toString();
        TADOConnection connection;
        connection.SetConnectionString(fourth_);
        connection.SetLoginPrompt(false);
        connection.Open();
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
        while (queryScalar(connection,
                           "SELECT VARIABLE_VALUE FROM information_schema.global_status"
                           " WHERE VARIABLE_NAME = 'WSREP_LOCAL_STATE_COMMENT'") != "Synced") {
            ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "node 4 never synced";
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
        }
    }

    void TearDown() override
    {
        if (started_) {
            EXPECT_EQ(std::system(nodeScript("remove").c_str()), 0);
        }
    }

    static std::string nodeScript(const char* command)
    {
        return std::string(ZELTRIN_SOURCE_DIR "/scripts/galera-node.sh ") + command + " 4";
    }

    bool started_ = false;
    std::string fourth_;
};

TEST_F(MariadbGaleraKillTest, ANodeKilledMidGenerationLeavesNothingHalfCommitted)
{
    TADOConnection blocker;
    openCausal(blocker, fourth_);
    blocker.BeginTrans();
    execute(blocker, "INSERT INTO accounts (Aid, Bid, Abalance, Remark) VALUES (50000, 0, 0, 'x')");
    TADOConnection watcher;
    openCausal(watcher, fourth_);

    TStringLines log;
    TADOCommunicator communicator(&log, fourth_);
    ASSERT_TRUE(communicator.connect());
    auto generation = std::async(std::launch::async, [&] { return communicator.generateData(); });
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (queryScalar(watcher, "SELECT COUNT(*) FROM information_schema.innodb_trx"
                                " WHERE trx_state = 'LOCK WAIT'") == "0") {
        if (std::chrono::steady_clock::now() > deadline) {
            blocker.RollbackTrans();
            generation.get();
            FAIL() << "the generation never waited for the blocker";
        }
        // Asked too often, information_schema.innodb_trx slows the inserts down.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    ASSERT_EQ(std::system(nodeScript("kill").c_str()), 0);
    EXPECT_FALSE(generation.get());
    EXPECT_NE(communicator.lastError().find("Lost connection to server during query"),
              std::string::npos)
        << communicator.lastError();
    communicator.disconnect();

    EXPECT_EQ(counts(node(1)), "1|10|0");
    EXPECT_EQ(counts(node(3)), "1|10|0");

    TADOCommunicator again(&log, node(2));
    ASSERT_TRUE(again.connect());
    ASSERT_TRUE(again.clearData()) << again.lastError();
    ASSERT_TRUE(again.generateData()) << again.lastError();
    again.disconnect();
    EXPECT_EQ(counts(node(3)), "1|10|100000");
}

}  // namespace
