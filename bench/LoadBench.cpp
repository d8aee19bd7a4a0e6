// The TPC-B load through the data-access layer against pgbench running the same
// transaction as a custom script, in its default mode and in pipeline mode
// (\startpipeline ... \endpipeline around the transaction), on the same
// tables, with the same number of clients, in rounds whose order rotates,
// synchronous_commit = off for every session. Prints the tps of each round,
// the client processor time per transaction and the ratios of the medians;
// then the fill at scale 10 against pgbench -i -s 10 -I dtgp (COPY, then the
// primary keys); then the layer's own figures on every other provider given,
// SQLite with its rollback journal and with WAL:
//   ZELTRIN_TEST_POSTGRESQL        Provider=PostgreSQL;Data Source=127.0.0.1;...
//   ZELTRIN_TEST_ODBC_POSTGRESQL   the same database through psqlODBC (optional)
//   ZELTRIN_LOAD_BENCH_SECONDS     length of a round (default 5)
// pgbench is found through pg_config --bindir.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <stdexcept>
#include <string>
#include <unistd.h>
#include <vector>

#include "BenchSupport.h"
#include "LayerLoad.h"
#include "TestTables.h"
#include "ado/ADOCommunicator.h"
#include "load/LoadRunner.h"
#include "platform/adodb/ADOCommand.h"
#include "platform/adodb/ADOConnection.h"
#include "platform/adodb/ConnectionString.h"

using adodb::ConnectionString;
using adodb::TADOCommand;
using adodb::TADOConnection;

namespace {

constexpr int kRounds = 3;

const char* const kDraw = "\\set tid random(0, 9)\n"
                          "\\set bid :tid / 10\n"
                          "\\set aid random(0, 99999)\n"
                          "\\set delta random(-5000, 5000)\n";
const char* const kTransaction =
    "BEGIN;\n"
    "UPDATE accounts SET Abalance = Abalance + :delta WHERE Aid = :aid;\n"
    "SELECT Abalance FROM accounts WHERE Aid = :aid;\n"
    "UPDATE tellers SET Tbalance = Tbalance + :delta WHERE Tid = :tid;\n"
    "UPDATE branches SET Bbalance = Bbalance + :delta WHERE Bid = :bid;\n"
    "INSERT INTO history (Tid, Bid, Aid, Delta, Time, Remark) "
    "VALUES (:tid, :bid, :aid, :delta, CURRENT_TIMESTAMP, 'filler');\n"
    "END;\n";

// What one round measured.
struct Round {
    double tps = 0;
    double cpuMicroseconds = 0;  // of the client, per transaction
};

std::string scriptFile(const std::string& text)
{
    char path[] = "/tmp/zeltrin-tpcb-XXXXXX";
    const int fd = mkstemp(path);
    if (fd < 0)
        throw std::runtime_error("cannot make the pgbench script");
    const bool written = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    close(fd);
    if (!written)
        throw std::runtime_error("cannot write the pgbench script");
    return path;
}

std::string quoted(const std::string& text)
{
    std::string result = "'";
    for (char c : text)
        result += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return result + "'";
}

// The empty tables again, filled at scale 1.
void prepareTables(const std::string& connectionString)
{
    makeTestTables(connectionString, "postgresql");
    TADOConnection connection;
    connection.SetConnectionString(connectionString);
    connection.Open();
    TADOCommand command;
    command.SetConnection(&connection);
    command.SetCommandText("VACUUM ANALYZE");
    command.Execute();
}

double layerTps(const std::string& connectionString, unsigned clients, int seconds)
{
    TLoadSettings settings;
    settings.clients = clients;
    settings.duration = std::chrono::seconds(seconds);
    const TLoadResult result = runLayerLoad(connectionString, settings);
    return static_cast<double>(result.completed) / result.workSeconds;
}

// The processor time counts the connecting and the consistency check too,
// which a few seconds of load make small.
Round layerRound(const std::string& connectionString, unsigned clients, int seconds)
{
    const ProcessorTime before = ProcessorTime::now();
    const double tps = layerTps(connectionString, clients, seconds);
    const ProcessorTime after = ProcessorTime::now();
    return {tps, (after.self - before.self) * 1e6 / (tps * seconds)};
}

struct Pgbench {
    std::string program;
    std::string arguments;  // host, port, user, database
};

Round pgbenchRound(const Pgbench& pgbench, const std::string& script, unsigned clients, int seconds)
{
    const ProcessorTime before = ProcessorTime::now();
    const std::string text =
        commandOutput(pgbench.program + " -n -M prepared -c " + std::to_string(clients) + " -j " +
                      std::to_string(clients) + " -T " + std::to_string(seconds) + " -f " + script +
                      " " + pgbench.arguments + " 2>&1");
    const ProcessorTime after = ProcessorTime::now();
    const std::string marker = "tps = ";
    const std::size_t at = text.find(marker);
    if (at == std::string::npos)
        throw std::runtime_error("no tps in pgbench's output:\n" + text);
    const double tps = std::stod(text.substr(at + marker.size()));
    return {tps, (after.children - before.children) * 1e6 / (tps * seconds)};
}

double secondsOf(const std::function<void()>& run)
{
    const auto start = std::chrono::steady_clock::now();
    run();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The layer's fill of empty tables at the scale, timed without the connecting.
double layerFill(const std::string& connectionString, std::uint32_t scale)
{
    TADOConnection connection;
    connection.SetConnectionString(connectionString);
    connection.Open();
    TADOCommand command;
    command.SetConnection(&connection);
    command.SetCommandText("TRUNCATE history, accounts, tellers, branches");
    command.Execute();
    connection.Close();
    TStringLines log;
    TADOCommunicator communicator(&log, connectionString);
    communicator.setScale(scale);
    if (!communicator.connect())
        throw std::runtime_error("the communicator cannot connect: " + communicator.lastError());
    bool generated = false;
    const double seconds = secondsOf([&] { generated = communicator.generateData(); });
    communicator.disconnect();
    if (!generated)
        throw std::runtime_error("generation failed: " + communicator.lastError());
    return seconds;
}

}  // namespace

int main()
{
    try {
        const char* postgresql = std::getenv("ZELTRIN_TEST_POSTGRESQL");
        if (!postgresql || !*postgresql) {
            std::fprintf(stderr,
                         "Set ZELTRIN_TEST_POSTGRESQL (scripts/test-env.d/postgresql.sh).\n");
            return 1;
        }
        const char* secondsText = std::getenv("ZELTRIN_LOAD_BENCH_SECONDS");
        const int seconds = secondsText ? std::atoi(secondsText) : 5;
        const std::string asynchronous = ";options='-c synchronous_commit=off'";
        const std::string layerString = postgresql + asynchronous;

        const ConnectionString properties = ConnectionString::parse(postgresql);
        const auto get = [&](const char* name) { return properties.get(name).value_or(""); };
        setenv("PGPASSWORD", get("Password").c_str(), 1);
        setenv("PGOPTIONS", "-c synchronous_commit=off", 1);
        std::string bindir = commandOutput("pg_config --bindir");
        bindir.erase(bindir.find_last_not_of("\n") + 1);
        const std::string defaultScript = scriptFile(std::string(kDraw) + kTransaction);
        const std::string pipelineScript =
            scriptFile(std::string(kDraw) + "\\startpipeline\n" + kTransaction + "\\endpipeline\n");
        const Pgbench pgbench{quoted(bindir + "/pgbench"),
                              "-h " + quoted(get("Data Source")) + " -p " + quoted(get("Port")) +
                                  " -U " + quoted(get("User ID")) + " " +
                                  quoted(get("Initial Catalog"))};

        prepareTables(postgresql);
        std::printf("TPC-B load, %d s rounds, synchronous_commit = off, scale 1; client "
                    "processor time per transaction in brackets\n",
                    seconds);
        const std::function<Round(unsigned)> sides[] = {
            [&](unsigned clients) { return layerRound(layerString, clients, seconds); },
            [&](unsigned clients) {
                return pgbenchRound(pgbench, pipelineScript, clients, seconds);
            },
            [&](unsigned clients) {
                return pgbenchRound(pgbench, defaultScript, clients, seconds);
            },
        };
        for (const unsigned clients : {1u, 2u, 4u}) {
            std::vector<double> tps[3], cpu[3];
            for (int round = 0; round < kRounds; ++round) {
                // The order rotates, so that no side always runs on a warmer server.
                // Each run gets fresh tables: the dead versions of the one branch
                // row that a run leaves behind slow the next one's updates.
                Round measured[3];
                for (int turn = 0; turn < 3; ++turn) {
                    const int side = (round + turn) % 3;
                    prepareTables(postgresql);
                    measured[side] = sides[side](clients);
                    tps[side].push_back(measured[side].tps);
                    cpu[side].push_back(measured[side].cpuMicroseconds);
                }
                std::printf(
                    "  %u client(s) round %d: layer %8.1f tps (%5.1f us)   pgbench "
                    "pipeline %8.1f tps (%5.1f us)   pgbench default %8.1f tps (%5.1f us)\n",
                    clients, round + 1, measured[0].tps, measured[0].cpuMicroseconds,
                    measured[1].tps, measured[1].cpuMicroseconds, measured[2].tps,
                    measured[2].cpuMicroseconds);
            }
            const double pipelineRatio = median(tps[0]) / median(tps[1]);
            std::printf("%u client(s): layer %.1f tps (%.1f us), pgbench pipeline %.1f tps (%.1f "
                        "us), default %.1f tps (%.1f us); layer/pipeline %.2f (goal >= 1.00) %s, "
                        "layer/default %.2f\n",
                        clients, median(tps[0]), median(cpu[0]), median(tps[1]), median(cpu[1]),
                        median(tps[2]), median(cpu[2]), pipelineRatio,
                        pipelineRatio >= 1.0 ? "ok" : "UNDER", median(tps[0]) / median(tps[2]));
        }
        unlink(defaultScript.c_str());
        unlink(pipelineScript.c_str());

        // The fill: the layer's default (COPY), its pipelined INSERTs (Bulk=No)
        // and pgbench's initialisation take turns.
        constexpr std::uint32_t fillScale = 10;
        ConnectionString pipelinedFill = ConnectionString::parse(layerString);
        pipelinedFill.set("Bulk", "No");
        const std::string initialise = pgbench.program + " -i -q -s " + std::to_string(fillScale) +
                                       " -I dtgp " + pgbench.arguments + " 2>&1";
        const std::function<double()> fills[] = {
            [&] { return layerFill(layerString, fillScale); },
            [&] { return secondsOf([&] { commandOutput(initialise); }); },
            [&] { return layerFill(pipelinedFill.toString(), fillScale); },
        };
        std::vector<double> fillSeconds[3];
        for (int round = 0; round < kRounds; ++round) {
            for (int turn = 0; turn < 3; ++turn) {
                const int side = (round + turn) % 3;
                fillSeconds[side].push_back(fills[side]());
            }
            std::printf("  fill at scale %u round %d: layer %.2f s   pgbench -i -I dtgp %.2f s   "
                        "layer Bulk=No %.2f s\n",
                        fillScale, round + 1, fillSeconds[0].back(), fillSeconds[1].back(),
                        fillSeconds[2].back());
        }
        const double fillRatio = median(fillSeconds[0]) / median(fillSeconds[1]);
        std::printf("fill at scale %u: layer %.2f s, pgbench -i -s %u -I dtgp %.2f s, ratio %.2f "
                    "(goal <= 1.00) %s; Bulk=No %.2f s\n",
                    fillScale, median(fillSeconds[0]), fillScale, median(fillSeconds[1]), fillRatio,
                    fillRatio <= 1.0 ? "ok" : "OVER", median(fillSeconds[2]));
        commandOutput(pgbench.program + " -i -I d " + pgbench.arguments + " 2>&1");
        prepareTables(postgresql);

        std::printf("The layer on each provider (median of %d rounds):\n", kRounds);
        std::vector<std::pair<std::string, std::string>> providers = {{"PostgreSQL", layerString}};
        std::vector<std::string> sqliteFiles;
        for (const auto& [name, modes] : {std::pair{"SQLite, rollback journal", ""},
                                          std::pair{"SQLite, WAL, Synchronous=NORMAL",
                                                    ";Journal Mode=WAL;Synchronous=NORMAL"}}) {
            char sqliteFile[] = "/tmp/zeltrin-load-bench-XXXXXX";
            const int sqliteFd = mkstemp(sqliteFile);
            close(sqliteFd);
            unlink(sqliteFile);
            sqliteFiles.push_back(sqliteFile);
            const std::string sqlite =
                std::string("Provider=SQLite;Data Source=") + sqliteFile + modes;
            makeTestTables(sqlite, "sqlite");
            providers.push_back({std::string(name) + " (a file in /tmp)", sqlite});
        }
        if (const char* odbc = std::getenv("ZELTRIN_TEST_ODBC_POSTGRESQL"); odbc && *odbc)
            providers.push_back({"ODBC psqlODBC", odbc});
        for (const auto& [name, connectionString] : providers) {
            for (const unsigned clients : {1u, 4u}) {
                std::vector<double> tps;
                for (int round = 0; round < kRounds; ++round)
                    tps.push_back(layerTps(connectionString, clients, seconds));
                std::printf("  %-42s %u client(s): %8.1f tps\n", name.c_str(), clients,
                            median(tps));
            }
        }
        for (const std::string& file : sqliteFiles) {
            for (const char* suffix : {"", "-wal", "-shm", "-journal"})
                unlink((file + suffix).c_str());
        }
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
}
