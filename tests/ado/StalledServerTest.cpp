#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <libpq-fe.h>
#include <netinet/in.h>
#include <nlohmann/json.hpp>
#include <sys/socket.h>
#include <unistd.h>

#include "ado/ADOCommunicator.h"
#include "ado/ADOLoadLayer.h"
#include "cli/CommandLine.h"
#include "framework/LineSink.h"
#include "load/LoadReport.h"
#include "load/LoadRunner.h"
#include "platform/adodb/ADOConnection.h"
#include "platform/adodb/ADODataSet.h"
#include "platform/adodb/ConnectionString.h"
#include "platform/sysutils/DatabaseError.h"
#include "platform/sysutils/Exception.h"
#include "tests/ado/PrivateCluster.h"
#include "tests/ado/RunnerProgress.h"

namespace {

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// A port that takes connections and never says a word: the kernel completes
// each handshake into the backlog, and nothing ever reads or answers.
class SilentListener {
public:
    SilentListener() : fd_(socket(AF_INET, SOCK_STREAM, 0))
    {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (fd_ < 0 || bind(fd_, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
            listen(fd_, 16) != 0 ||
            getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            throw Exception("Cannot open the silent listener.");
        port_ = ntohs(address.sin_port);
    }
    ~SilentListener() { close(fd_); }
    SilentListener(const SilentListener&) = delete;
    SilentListener& operator=(const SilentListener&) = delete;
    int port() const { return port_; }

private:
    int fd_;
    int port_ = 0;
};

// What the layer raised while opening, and how long it took.
struct Outcome {
    std::string error;
    DatabaseErrorKind kind = DatabaseErrorKind::Other;
    double seconds = 0;
};

Outcome attempt(const std::function<void()>& run)
{
    Outcome outcome;
    const Clock::time_point start = Clock::now();
    try {
        run();
        outcome.error = "<no error>";
    } catch (const EDatabaseError& e) {
        outcome.error = e.Message();
        outcome.kind = e.kind();
    }
    outcome.seconds = secondsSince(start);
    return outcome;
}

// Every provider that talks to a server gives up on one that accepts the
// connection and never answers, after Connect Timeout, as a refused login.
TEST(StalledServerFault, AListenerThatNeverAnswersIsGivenUpAfterTheConnectTimeout)
{
    const SilentListener listener;
    const std::string port = std::to_string(listener.port());
    struct Case {
        const char* what;
        std::string connectionString;
    };
    const std::vector<Case> cases = {
        {"PostgreSQL", "Provider=PostgreSQL;Data Source=127.0.0.1;Port=" + port +
                           ";Initial Catalog=x;User ID=x;Password=x;Connect Timeout=2"},
        {"MariaDB", "Provider=MariaDB;Data Source=127.0.0.1;Port=" + port +
                        ";Initial Catalog=x;User ID=x;Password=x;Connect Timeout=2"},
        {"ODBC, psqlODBC", "Provider=ODBC;Driver={PostgreSQL Unicode};Server=127.0.0.1;Port=" +
                               port + ";Database=x;User ID=x;Password=x;Connect Timeout=2"},
        {"ODBC, MariaDB Connector/ODBC", "Provider=ODBC;Driver={MariaDB Unicode};Server=127.0.0.1;"
                                         "Port=" +
                                             port +
                                             ";Database=x;User ID=x;Password=x;Connect Timeout=2"},
    };
    for (const Case& c : cases) {
        const Outcome outcome = attempt([&] {
            adodb::TADOConnection connection;
            connection.SetConnectionString(c.connectionString);
            connection.Open();
        });
        std::cout << c.what << ": " << outcome.seconds << " s: " << outcome.error << "\n";
        EXPECT_EQ(outcome.kind, DatabaseErrorKind::Connection) << c.what << ": " << outcome.error;
        EXPECT_GE(outcome.seconds, 1.5) << c.what;
        EXPECT_LT(outcome.seconds, 10.0) << c.what << ": " << outcome.error;
    }
}

// The server paused while the window's operations run on a connection that
// was made before: each fails with the provider's message after the reply
// bound and the connection is given up, never waiting for the server.
TEST(StalledServerFault, APausedServerFailsGenerateAndBrowseAfterTheReplyTimeout)
{
    PrivateCluster cluster;
    const std::string connectionString = cluster.connectionString() + ";Reply Timeout=2";
    struct Case {
        const char* what;
        std::function<bool(TADOCommunicator&)> run;
    };
    const std::vector<Case> cases = {
        {"generate", [](TADOCommunicator& c) { return c.generateData(); }},
        {"browse",
         [](TADOCommunicator& c) {
             int columns = 0, rows = 0;
             return c.prepareTableForBrowsing(TellersTable, columns, rows);
         }},
        {"clear", [](TADOCommunicator& c) { return c.clearData(); }},
    };
    for (const Case& c : cases) {
        TStringLines log;
        TADOCommunicator communicator(&log, connectionString);
        ASSERT_TRUE(communicator.connect()) << communicator.lastError();
        cluster.pause();
        const Clock::time_point start = Clock::now();
        bool succeeded = true;
        std::string error;
        try {
            succeeded = c.run(communicator);
            error = communicator.lastError();
        } catch (const Exception& e) {
            succeeded = false;
            error = e.Message();
        }
        const double seconds = secondsSince(start);
        cluster.resume();
        std::cout << c.what << ": " << seconds << " s: " << error << "\n";
        EXPECT_FALSE(succeeded) << c.what;
        EXPECT_NE(error.find("Reply Timeout"), std::string::npos) << c.what << ": " << error;
        EXPECT_GE(seconds, 1.5) << c.what;
        EXPECT_LT(seconds, 10.0) << c.what;
        communicator.disconnect();
    }
}

// The test tables on the cluster, filled by the generator, for a load to run on.
void generate(const PrivateCluster& cluster)
{
    TStringLines log;
    TADOCommunicator communicator(&log, cluster.connectionString());
    ASSERT_TRUE(communicator.connect());
    ASSERT_TRUE(communicator.generateData()) << communicator.lastError();
    communicator.disconnect();
}

// A stall under load is a lost connection: the clients count it, settle what
// was in doubt and go on once the server answers again; the sums hold.
TEST(StalledServerFault, AServerPausedUnderLoadCountsLostConnectionsAndTheSumsHold)
{
    PrivateCluster cluster;
    ASSERT_NO_FATAL_FAILURE(generate(cluster));
    TLoadSettings settings;
    settings.clients = 3;
    TADOLoadLayer layer({cluster.connectionString() + ";Reply Timeout=1;Connect Timeout=2"});
    TLoadRunner runner(layer, settings);
    runner.start();
    waitForCompleted(runner, 30);
    cluster.pause();
    std::this_thread::sleep_for(std::chrono::seconds(3));
    const TLoadSample during = runner.sample();
    cluster.resume();
    waitForCompleted(runner, runner.sample().completed + 30);
    runner.stop();
    const TLoadResult result = runner.wait();

    EXPECT_GE(during.connectionsLost, 1u) << "the stall shows in the progress";
    EXPECT_EQ(result.error, "");
    EXPECT_GE(result.connectionsLost, 3u);
    EXPECT_GE(result.longestOutageSeconds, 1.0);
    EXPECT_TRUE(loadSucceeded(result)) << loadSummary(result).back();
    std::cout << "connections lost: " << result.connectionsLost
              << ", longest without a server: " << result.longestOutageSeconds
              << " s, in doubt: " << result.inDoubt << "\n";
}

// psqlODBC has no bound on a reply: its clients wait for as long as the
// server is paused. A wait past the outage limit ends the run as when no
// server answers, so the summary (and --json) does not call it a success.
TEST(StalledServerFault, AStallADriverCannotBoundEndsTheRunUnsuccessfully)
{
    PrivateCluster cluster;
    ASSERT_NO_FATAL_FAILURE(generate(cluster));
    const adodb::ConnectionString server =
        adodb::ConnectionString::parse(cluster.connectionString());
    TLoadSettings settings;
    settings.clients = 2;
    settings.outageLimit = std::chrono::seconds(1);
    TADOLoadLayer layer(
        {"Provider=ODBC;Driver={PostgreSQL Unicode};Server=127.0.0.1;Port=" + *server.get("Port") +
         ";Database=" + *server.get("Initial Catalog") + ";User ID=" + *server.get("User ID") +
         ";Password=" + *server.get("Password") + ";Reply Timeout=1"});
    TLoadRunner runner(layer, settings);
    runner.start();
    waitForCompleted(runner, 30);
    cluster.pause();
    std::this_thread::sleep_for(std::chrono::seconds(3));
    cluster.resume();
    const TLoadResult result = runner.wait();

    EXPECT_NE(
        result.error.find("Žádný server neodpověděl déle než 1 s (transakce čekala na odpověď"),
        std::string::npos)
        << result.error;
    EXPECT_GE(result.longestOutageSeconds, 2.5);
    EXPECT_FALSE(loadSucceeded(result));
}

// A step that ran into the reply bound leaves its cell undecided, with the
// reason, instead of a verdict, and the command exits with 1; the cells after
// the stall are decided again.
TEST(StalledServerFault, AServerPausedDuringTheIsolationTestLeavesItsCellUndecided)
{
    PrivateCluster cluster;
    // Paused while a step waits for another transaction's lock: in the middle
    // of a scenario, not between two.
    std::thread staller([&cluster] {
        const std::unique_ptr<PGconn, decltype(&PQfinish)> watcher(
            PQconnectdb(cluster.conninfo().c_str()), &PQfinish);
        const auto deadline = Clock::now() + std::chrono::seconds(30);
        for (;;) {
            const std::unique_ptr<PGresult, decltype(&PQclear)> waiting(
                PQexec(watcher.get(), "SELECT count(*) FROM pg_locks WHERE NOT granted"), &PQclear);
            if (PQresultStatus(waiting.get()) == PGRES_TUPLES_OK &&
                std::string(PQgetvalue(waiting.get(), 0, 0)) != "0")
                break;
            if (Clock::now() > deadline)
                return;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        cluster.pause();
        std::this_thread::sleep_for(std::chrono::seconds(3));
        cluster.resume();
    });
    std::istringstream in;
    std::ostringstream out, err;
    const Clock::time_point start = Clock::now();
    const int code = runCommandLine({"--no-results", "--connection",
                                     cluster.connectionString() + ";Reply Timeout=2", "isolation",
                                     "read-committed", "--json"},
                                    in, out, err);
    const double seconds = secondsSince(start);
    staller.join();

    EXPECT_EQ(code, 1) << err.str();
    std::string json;
    std::istringstream lines(out.str());
    for (std::string line; std::getline(lines, line);)
        if (line.starts_with('{'))
            json = line;
    const nlohmann::json result = nlohmann::json::parse(json);
    ASSERT_FALSE(result.contains("error")) << json;
    unsigned undecided = 0;
    for (const auto& [anomaly, verdict] : result["levels"]["read-committed"].items()) {
        if (verdict != "undecided")
            continue;
        ++undecided;
        EXPECT_EQ(result["how"]["read-committed"][anomaly], "undecided");
        EXPECT_NE(err.str().find("read-committed " + anomaly + " nerozhodnuto - "),
                  std::string::npos)
            << err.str();
    }
    EXPECT_GE(undecided, 1u) << json;
    EXPECT_LT(undecided, result["levels"]["read-committed"].size())
        << "the cells after the stall are decided";
    EXPECT_NE(err.str().find("Reply Timeout"), std::string::npos) << err.str();
    std::cout << "undecided cells: " << undecided << ", the test took " << seconds << " s\n"
              << err.str();
}

}  // namespace
