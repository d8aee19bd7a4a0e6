// The TPC-B load through faults, with the figures of the README's table: tps
// before, during and after the fault, the longest time a client was without a
// server, connections lost, transactions in doubt and how they were settled,
// and committed transactions lost. Each fault comes in the middle of a run:
//   Galera    node 3 of the fault-test cluster killed (SIGKILL), started again
//             an eighth of the run later; 6 clients over the three nodes.
//             ZELTRIN_TEST_GALERA_FAULT_1..3, ZELTRIN_TEST_GALERA_FAULT_BASE and
//             ZELTRIN_TEST_GALERA_FAULT_PORT_SHIFT (scripts/test-env.d/galera-fault.sh)
//   PostgreSQL a server of this program's own (a new cluster in a temporary
//             folder) stopped (fast shutdown) and started again; 4 clients.
//   SQLite    the process running the load (a child) killed; 4 clients; the
//             file opened again and loaded for the rest of the run.
//   ZELTRIN_LOAD_FAULT_BENCH_SECONDS  length of a run (default 40)
// "During" is from the fault until every client has a server again (Galera:
// until node 3 is back in the cluster); each run prints its seconds first.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "TestTables.h"
#include "ado/ADOCommunicator.h"
#include "ado/ADOLoadLayer.h"
#include "load/LoadReport.h"
#include "load/LoadRunner.h"
#include "platform/adodb/ADOCommand.h"
#include "platform/adodb/ADOConnection.h"
#include "tests/ado/PrivateCluster.h"

using adodb::TADOCommand;
using adodb::TADOConnection;
using Clock = std::chrono::steady_clock;

namespace {

std::string environment(const char* name)
{
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

double since(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

std::string scalar(const std::string& connectionString, const std::string& sql)
{
    TADOConnection connection;
    connection.SetConnectionString(connectionString);
    connection.SetLoginPrompt(false);
    connection.Open();
    TADOCommand command;
    command.SetConnection(&connection);
    command.SetCommandText(sql);
    return command.ExecuteScalar().value_or("");
}

struct Row {
    std::string fault;
    unsigned clients = 0;
    double before = 0, during = 0, after = 0;
    std::string outage;  // seconds without service
    std::string connectionsLost;
    std::string inDoubt;
    long long lost = 0;  // committed transactions missing
};

struct Second {
    double at = 0;
    double tps = 0;
    unsigned withoutServer = 0;
};

double meanTps(const std::vector<Second>& seconds, double from, double to)
{
    double sum = 0;
    int count = 0;
    for (const Second& s : seconds) {
        if (s.at > from && s.at <= to) {
            sum += s.tps;
            ++count;
        }
    }
    return count > 0 ? sum / count : 0;
}

// A run of the layer's load with the fault started in its middle on a thread
// of its own; the fault answers the moment (since the start) its server was
// back. Every client's return counts the same way.
Row runThrough(const std::string& name, const std::vector<std::string>& servers, unsigned clients,
               int seconds, const std::function<void()>& breakIt,
               const std::function<void()>& repairIt)
{
    TADOLoadLayer layer(servers);
    TLoadSettings settings;
    settings.clients = clients;
    settings.duration = std::chrono::seconds(seconds);
    TLoadRunner runner(layer, settings);
    const Clock::time_point start = Clock::now();
    runner.start();
    std::vector<Second> series;
    std::thread fault;
    std::atomic<double> brokenAt{-1}, repairedAt{-1};
    std::string faultError;
    double backAt = -1;  // every client with a server again after the fault
    for (Clock::time_point next = start + std::chrono::seconds(1); !runner.waitUntil(next);
         next += std::chrono::seconds(1)) {
        const TLoadSample sample = runner.sample();
        series.push_back({since(start), sample.transactionsPerSecond, sample.clientsWithoutServer});
        std::printf("  %s %s\n", name.c_str(), loadProgressLine(sample).c_str());
        if (!fault.joinable() && since(start) >= seconds / 2.0)
            fault = std::thread([&] {
                brokenAt = since(start);
                try {
                    breakIt();
                    repairIt();
                } catch (const std::exception& e) {
                    faultError = e.what();
                }
                repairedAt = since(start);
            });
        if (repairedAt >= 0 && backAt < 0 && sample.clientsWithoutServer == 0)
            backAt = since(start);
    }
    fault.join();
    const TLoadResult result = runner.wait();
    if (!faultError.empty())
        throw std::runtime_error(name + ": " + faultError);
    if (!result.error.empty())
        throw std::runtime_error(name + ": " + result.error);
    if (backAt < 0)
        backAt = repairedAt;
    Row row;
    row.fault = name;
    row.clients = clients;
    row.before = meanTps(series, 1, brokenAt);
    row.during = meanTps(series, brokenAt, backAt);
    row.after = meanTps(series, backAt + 1, seconds);
    // Without service: the longest a client was without a server, or the
    // longest stretch of whole seconds in which no transaction committed (a
    // cluster holds its writes until it has given up on a node).
    int stalled = 0, longestStall = 0;
    for (const Second& s : series) {
        stalled = s.at > brokenAt && s.tps == 0 ? stalled + 1 : 0;
        longestStall = std::max(longestStall, stalled);
    }
    char text[64];
    std::snprintf(text, sizeof text, "%.1f",
                  std::max(result.longestOutageSeconds, static_cast<double>(longestStall)));
    row.outage = text;
    row.connectionsLost = std::to_string(result.connectionsLost);
    row.inDoubt = std::to_string(result.inDoubt) + " (committed " +
                  std::to_string(result.inDoubtCommitted) + ", rolled back " +
                  std::to_string(result.inDoubt - result.inDoubtCommitted) +
                  "; by their ids in history)";
    // A discrepancy would be a transaction lost or counted twice.
    if (!loadSucceeded(result))
        throw std::runtime_error(name + ": " + loadSummary(result).back());
    return row;
}

Row galera(int seconds)
{
    std::vector<std::string> nodes;
    for (const char* name : {"ZELTRIN_TEST_GALERA_FAULT_1", "ZELTRIN_TEST_GALERA_FAULT_2",
                             "ZELTRIN_TEST_GALERA_FAULT_3"}) {
        nodes.push_back(environment(name));
        if (nodes.back().empty())
            throw std::runtime_error(std::string(name) + " names no node");
    }
    const std::string script =
        "ZELTRIN_GALERA_BASE='" + environment("ZELTRIN_TEST_GALERA_FAULT_BASE") +
        "' ZELTRIN_GALERA_PORT_SHIFT='" + environment("ZELTRIN_TEST_GALERA_FAULT_PORT_SHIFT") +
        "' " ZELTRIN_SOURCE_DIR "/scripts/galera-node.sh ";
    if (std::system((script + "start 3").c_str()) != 0)
        throw std::runtime_error("node 3 does not start");
    makeTestTables(nodes[0], "mariadb");
    const auto synced = [&] {
        try {
            return scalar(nodes[2],
                          "SELECT VARIABLE_VALUE FROM information_schema.global_status"
                          " WHERE VARIABLE_NAME = 'WSREP_LOCAL_STATE_COMMENT'") == "Synced";
        } catch (const std::exception&) {
            return false;
        }
    };
    return runThrough(
        "Galera: node 3 of 3 killed (SIGKILL), rejoins by IST", nodes, 6, seconds,
        [&] {
            if (std::system((script + "kill 3").c_str()) != 0)
                throw std::runtime_error("node 3 cannot be killed");
            std::this_thread::sleep_for(std::chrono::seconds(seconds / 8));
        },
        [&] {
            if (std::system((script + "start 3").c_str()) != 0)
                throw std::runtime_error("node 3 does not start again");
            const Clock::time_point deadline = Clock::now() + std::chrono::seconds(120);
            while (!synced()) {
                if (Clock::now() > deadline)
                    throw std::runtime_error("node 3 never synced again");
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            }
        });
}

Row postgresql(int seconds)
{
    PrivateCluster cluster;
    makeTestTables(cluster.connectionString(), "postgresql");
    return runThrough(
        "PostgreSQL: server restarted (fast shutdown, start)", {cluster.connectionString()}, 4,
        seconds, [&] { cluster.stop(); }, [&] { cluster.start(); });
}

// The child runs the load and reports its committed transactions through a
// pipe until it is killed; the parent then opens the file and loads it again.
Row sqlite(int seconds)
{
    char folder[] = "/tmp/zeltrin-fault-bench-XXXXXX";
    if (mkdtemp(folder) == nullptr)
        throw std::runtime_error("no temporary folder");
    const std::string connectionString =
        std::string("Provider=SQLite;Data Source=") + folder + "/bank.db;Busy Timeout=5000";
    makeTestTables(connectionString, "sqlite");
    int reports[2];
    if (pipe(reports) != 0)
        throw std::runtime_error("no pipe");
    const unsigned clients = 4;
    const pid_t child = fork();
    if (child == 0) {
        close(reports[0]);
        TADOLoadLayer layer({connectionString});
        TLoadSettings settings;
        settings.clients = clients;
        settings.duration = std::chrono::seconds(seconds);
        TLoadRunner runner(layer, settings);
        runner.start();
        while (!runner.waitUntil(Clock::now() + std::chrono::milliseconds(10))) {
            const unsigned long long completed = runner.sample().completed;
            if (write(reports[1], &completed, sizeof completed) != sizeof completed)
                break;
        }
        _exit(1);
    }
    close(reports[1]);
    const Clock::time_point start = Clock::now();
    unsigned long long committed = 0;
    while (since(start) < seconds / 2.0 &&
           read(reports[0], &committed, sizeof committed) == sizeof committed) {
    }
    const double killedAt = since(start);
    kill(child, SIGKILL);
    for (unsigned long long report = 0; read(reports[0], &report, sizeof report) == sizeof report;)
        committed = report;
    close(reports[0]);
    waitpid(child, nullptr, 0);

    Row row;
    row.fault = "SQLite: the load's process killed (SIGKILL), the file opened again";
    row.clients = clients;
    row.before = static_cast<double>(committed) / killedAt;
    const Clock::time_point reopened = Clock::now();
    if (scalar(connectionString, "PRAGMA integrity_check") != "ok")
        throw std::runtime_error("the SQLite file is damaged");
    const long long rows = std::stoll(scalar(connectionString, "SELECT COUNT(*) FROM history"));
    const std::string sums =
        scalar(connectionString, "SELECT ((SELECT SUM(abalance) FROM accounts) - d) || '|' ||"
                                 " ((SELECT SUM(tbalance) FROM tellers) - d) || '|' ||"
                                 " ((SELECT SUM(bbalance) FROM branches) - d)"
                                 " FROM (SELECT SUM(delta) AS d FROM history)");
    if (sums != "0|0|0")
        throw std::runtime_error("the SQLite sums differ from history: " + sums);
    char text[64];
    std::snprintf(text, sizeof text, "%.3f (recovery when opened)", since(reopened));
    row.outage = text;
    row.connectionsLost = "the process";
    row.inDoubt = "those in flight: rolled back by the journal";
    row.lost = std::max(0LL, static_cast<long long>(committed) - rows);

    TADOLoadLayer layer({connectionString});
    TLoadSettings settings;
    settings.clients = clients;
    settings.duration = std::chrono::seconds(seconds / 2);
    TLoadRunner runner(layer, settings);
    runner.start();
    const TLoadResult result = runner.wait();
    if (!loadSucceeded(result))
        throw std::runtime_error("the load after the kill failed: " + loadSummary(result).back());
    row.after = static_cast<double>(result.completed) / result.workSeconds;
    std::system((std::string("rm -rf ") + folder).c_str());
    return row;
}

}  // namespace

int main()
{
    try {
        const std::string secondsText = environment("ZELTRIN_LOAD_FAULT_BENCH_SECONDS");
        const int seconds = secondsText.empty() ? 40 : std::atoi(secondsText.c_str());
        std::vector<Row> rows;
        rows.push_back(galera(seconds));
        rows.push_back(postgresql(seconds));
        rows.push_back(sqlite(seconds));
        std::printf("\n| Fault | Clients | tps before | during | after | s without service |"
                    " Connections lost | In doubt, settled | Lost |\n"
                    "|---|---|---|---|---|---|---|---|---|\n");
        for (const Row& row : rows) {
            const std::string during = row.fault.rfind("SQLite", 0) == 0
                                           ? std::string("-")
                                           : std::to_string(static_cast<long>(row.during));
            std::printf("| %s | %u | %.0f | %s | %.0f | %s | %s | %s | %lld |\n", row.fault.c_str(),
                        row.clients, row.before, during.c_str(), row.after, row.outage.c_str(),
                        row.connectionsLost.c_str(), row.inDoubt.c_str(), row.lost);
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "load_fault_bench: %s\n", e.what());
        return 1;
    }
    return 0;
}
