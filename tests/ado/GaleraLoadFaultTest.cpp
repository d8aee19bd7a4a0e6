#include <signal.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <iterator>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "ado/ADOCommunicator.h"
#include "ado/ADOLoadLayer.h"
#include "framework/LineSink.h"
#include "load/LoadReport.h"
#include "load/LoadRunner.h"
#include "platform/adodb/ADOConnection.h"
#include "platform/adodb/ConnectionString.h"
#include "platform/sysutils/DatabaseError.h"
#include "platform/sysutils/Exception.h"
#include "tests/ado/RunnerProgress.h"
#include "tests/support/TestProviders.h"

using adodb::TADOConnection;
using zeltrin::test::queryScalar;

// The second three-node Galera cluster of scripts/test-env.d/galera-fault.sh,
// whose node 3 this test kills and starts again; no other test uses it.
namespace {

using Clock = std::chrono::steady_clock;

std::string environment(const char* name)
{
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

class GaleraLoadFaultTest : public testing::Test {
protected:
    void SetUp() override
    {
        for (int node = 0; node < 3; ++node) {
            const std::string name = "ZELTRIN_TEST_GALERA_FAULT_" + std::to_string(node + 1);
            nodes_[node] = environment(name.c_str());
            if (nodes_[node].empty())
                GTEST_SKIP() << name << " names no node of the fault-test cluster";
        }
        // A node an earlier run left down joins again first.
        ASSERT_EQ(std::system(nodeScript("start", 3).c_str()), 0) << "node 3 did not start";
        waitForSynced(3);
        source_.emplace(zeltrin::test::TestProvider{"Galera", "mariadb", nodes_[0], {}});
        TStringLines log;
        TADOCommunicator communicator(&log, nodes_[0]);
        ASSERT_TRUE(communicator.connect());
        ASSERT_TRUE(communicator.generateData()) << communicator.lastError();
        communicator.disconnect();
    }

    static std::string nodeScript(const char* command, int node)
    {
        return "ZELTRIN_GALERA_BASE='" + environment("ZELTRIN_TEST_GALERA_FAULT_BASE") +
               "' ZELTRIN_GALERA_PORT_SHIFT='" +
               environment("ZELTRIN_TEST_GALERA_FAULT_PORT_SHIFT") +
               "' " ZELTRIN_SOURCE_DIR "/scripts/galera-node.sh " + command + " " +
               std::to_string(node);
    }

    std::string query(int node, const std::string& sql) const
    {
        TADOConnection connection;
        connection.SetConnectionString(nodes_[node - 1]);
        connection.SetLoginPrompt(false);
        connection.Open();
        return queryScalar(connection, sql);
    }

    void waitForSynced(int node) const
    {
        const auto deadline = Clock::now() + std::chrono::seconds(120);
        for (;;) {
            try {
                if (query(node, "SELECT VARIABLE_VALUE FROM information_schema.global_status"
                                " WHERE VARIABLE_NAME = 'WSREP_LOCAL_STATE_COMMENT'") == "Synced")
                    return;
            } catch (const std::exception&) {
                // Not answering yet.
            }
            ASSERT_LT(Clock::now(), deadline) << "node " << node << " never synced";
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    }

    std::string nodes_[3];
    std::optional<zeltrin::test::TestDataSource> source_;
};

// Six clients over the three nodes; node 3 is killed in the middle, its two
// clients go on through node 1; it rejoins by incremental state transfer and
// they come back. Nothing fails, and the sums hold on every node.
TEST_F(GaleraLoadFaultTest, ANodeKilledAndRejoinedLosesNothing)
{
    TLoadSettings settings;
    settings.clients = 6;
    TADOLoadLayer layer({nodes_[0], nodes_[1], nodes_[2]});
    TLoadRunner runner(layer, settings);
    runner.start();
    waitForCompleted(runner, 60);
    ASSERT_EQ(std::system(nodeScript("kill", 3).c_str()), 0);
    waitForCompleted(runner, runner.sample().completed + 60);
    const std::string log = environment("ZELTRIN_TEST_GALERA_FAULT_BASE") + "/node3/server.log";
    const auto logBefore = std::filesystem::file_size(log);
    ASSERT_EQ(std::system(nodeScript("start", 3).c_str()), 0);
    waitForSynced(3);
    // Its clients try their own node again within a second. A node that has
    // just joined may still be catching up: a causal read then times out.
    const auto deadline = Clock::now() + std::chrono::seconds(60);
    for (;;) {
        try {
            if (query(3, "SELECT COUNT(*) FROM information_schema.processlist"
                         " WHERE user = 'zeltrin' AND id <> CONNECTION_ID()") == "2")
                break;
        } catch (const EDatabaseError& e) {
            ASSERT_EQ(e.kind(), DatabaseErrorKind::Busy) << e.Message();
        }
        ASSERT_LT(Clock::now(), deadline) << "the clients of node 3 never came back";
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    waitForCompleted(runner, runner.sample().completed + 60);
    runner.stop();
    const TLoadResult result = runner.wait();

    EXPECT_EQ(result.error, "");
    EXPECT_EQ(result.failed, 0u) << result.firstFailure;
    EXPECT_GE(result.connectionsLost, 2u);
    EXPECT_TRUE(loadSucceeded(result)) << loadSummary(result).back();
    for (int node = 1; node <= 3; ++node) {
        SCOPED_TRACE("node " + std::to_string(node));
        // Reads wait for what the cluster committed before them (causal reads).
        EXPECT_EQ(
            query(node,
                  "SELECT CONCAT((SELECT COUNT(*) FROM history), '|',"
                  " (SELECT SUM(abalance) FROM accounts) - (SELECT SUM(delta) FROM history),"
                  " '|', (SELECT SUM(tbalance) FROM tellers) - (SELECT SUM(delta) FROM history),"
                  " '|', (SELECT SUM(bbalance) FROM branches) - (SELECT SUM(delta) FROM history))"),
            std::to_string(result.completed) + "|0|0|0");
    }
    // Node 3 took what it missed by incremental state transfer.
    std::ifstream in(log);
    in.seekg(static_cast<std::streamoff>(logBefore));
    const std::string rejoin((std::istreambuf_iterator<char>(in)),
                             std::istreambuf_iterator<char>());
    EXPECT_NE(rejoin.find("IST received"), std::string::npos);
}

// The node's own string as MariaDB Connector/ODBC takes it.
std::string odbcOf(const std::string& nodeString)
{
    const adodb::ConnectionString node = adodb::ConnectionString::parse(nodeString);
    return "Provider=ODBC;Driver={MariaDB Unicode};Server=127.0.0.1;Port=" + *node.get("Port") +
           ";Database=" + *node.get("Initial Catalog") + ";User ID=" + *node.get("User ID") +
           ";Password=" + *node.get("Password");
}

pid_t nodeThreeServer()
{
    std::ifstream pidFile(environment("ZELTRIN_TEST_GALERA_FAULT_BASE") + "/node3/run/mysqld.pid");
    pid_t server = 0;
    if (!(pidFile >> server) || server <= 0)
        throw Exception("Node 3 of the fault-test cluster has no pid file.");
    return server;
}

// The window's operations on a node that stopped answering (SIGSTOP, for less
// than the cluster takes to give up on it) fail after Reply Timeout through
// Connector/C and through MariaDB Connector/ODBC, which takes the bound as its
// READ_TIMEOUT; the connection is given up as lost.
TEST_F(GaleraLoadFaultTest, ANodePausedFailsGenerateAndBrowseAfterTheReplyTimeout)
{
    const pid_t server = nodeThreeServer();
    struct Case {
        const char* what;
        std::function<bool(TADOCommunicator&)> run;
    };
    const std::vector<Case> operations = {
        {"generate", [](TADOCommunicator& c) { return c.generateData(); }},
        {"browse",
         [](TADOCommunicator& c) {
             int columns = 0, rows = 0;
             return c.prepareTableForBrowsing(TellersTable, columns, rows);
         }},
    };
    for (const auto& [provider, connectionString] :
         {std::pair<const char*, std::string>{"MariaDB", nodes_[2] + ";Reply Timeout=2"},
          {"ODBC, MariaDB Connector/ODBC", odbcOf(nodes_[2]) + ";Reply Timeout=2"}}) {
        for (const Case& operation : operations) {
            TStringLines log;
            TADOCommunicator communicator(&log, connectionString);
            ASSERT_TRUE(communicator.connect()) << communicator.lastError();
            ASSERT_EQ(::kill(server, SIGSTOP), 0);
            const Clock::time_point start = Clock::now();
            const bool succeeded = operation.run(communicator);
            const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
            ASSERT_EQ(::kill(server, SIGCONT), 0);
            std::cout << provider << ", " << operation.what << ": " << seconds
                      << " s: " << communicator.lastError() << "\n";
            EXPECT_FALSE(succeeded) << provider << ", " << operation.what;
            EXPECT_NE(communicator.lastError().find("Lost connection to server during query"),
                      std::string::npos)
                << provider << ", " << operation.what << ": " << communicator.lastError();
            EXPECT_GE(seconds, 1.5) << provider << ", " << operation.what;
            EXPECT_LT(seconds, 10.0) << provider << ", " << operation.what;
            communicator.disconnect();
            waitForSynced(3);
        }
    }
}

// Node 3 paused for 3 s under a load of six clients, through Connector/C and
// through ODBC: its clients run into the reply bound, count a lost connection
// and go on through another node; what was in doubt is settled and the sums
// hold. The cluster waits for the paused node too (it has not given up on it
// yet), so other clients may run into the bound as well.
TEST_F(GaleraLoadFaultTest, ANodePausedUnderLoadItsClientsGoOverAndTheSumsHold)
{
    const pid_t server = nodeThreeServer();
    for (const bool odbc : {false, true}) {
        SCOPED_TRACE(odbc ? "ODBC" : "MariaDB");
        std::vector<std::string> strings;
        for (const std::string& node : nodes_)
            strings.push_back((odbc ? odbcOf(node) : node) + ";Reply Timeout=2");
        TLoadSettings settings;
        settings.clients = 6;
        TADOLoadLayer layer(strings);
        TLoadRunner runner(layer, settings);
        runner.start();
        waitForCompleted(runner, 60);
        ASSERT_EQ(::kill(server, SIGSTOP), 0);
        std::this_thread::sleep_for(std::chrono::seconds(3));
        const TLoadSample during = runner.sample();
        ASSERT_EQ(::kill(server, SIGCONT), 0);
        waitForCompleted(runner, runner.sample().completed + 60);
        runner.stop();
        const TLoadResult result = runner.wait();

        EXPECT_GE(during.connectionsLost, 2u) << "the stall shows in the progress";
        EXPECT_EQ(result.error, "");
        EXPECT_GE(result.connectionsLost, 2u);
        EXPECT_GT(result.longestOutageSeconds, 0.0);
        EXPECT_TRUE(loadSucceeded(result)) << loadSummary(result).back();
        std::cout << (odbc ? "ODBC" : "MariaDB") << ": connections lost " << result.connectionsLost
                  << ", longest without a server " << result.longestOutageSeconds << " s, in doubt "
                  << result.inDoubt << " (" << result.inDoubtCommitted << " committed)\n";
        waitForSynced(3);
        EXPECT_EQ(
            query(1, "SELECT CONCAT((SELECT COUNT(*) FROM history), '|',"
                     " (SELECT SUM(abalance) FROM accounts) - (SELECT SUM(delta) FROM history))"),
            std::to_string(result.completed) + "|0");
        TStringLines log;
        TADOCommunicator communicator(&log, nodes_[0]);
        ASSERT_TRUE(communicator.connect());
        ASSERT_TRUE(communicator.clearData()) << communicator.lastError();
        ASSERT_TRUE(communicator.generateData()) << communicator.lastError();
        communicator.disconnect();
        // Connector/ODBC's sessions read what their node has applied so far
        // (no causal reads): an UPDATE of an account the node has not applied
        // yet would change nothing. A causal read on each node waits for it.
        for (int other = 2; other <= 3; ++other)
            ASSERT_EQ(query(other, "SELECT COUNT(*) FROM accounts"), "100000");
    }
}

}  // namespace
