// The TPC-B load through the data-access layer against pgbench running the same
// transaction as a custom script, on the same tables, with the same number of
// clients, in alternating rounds, synchronous_commit = off for both sessions.
// Prints the tps of each round and the ratio of the medians for 1 and 4
// clients, then the layer's own figures on every other provider given:
//   ZELTRIN_TEST_POSTGRESQL        Provider=PostgreSQL;Data Source=127.0.0.1;...
//   ZELTRIN_TEST_ODBC_POSTGRESQL   the same database through psqlODBC (optional)
//   ZELTRIN_LOAD_BENCH_SECONDS     length of a round (default 5)
// pgbench is found through pg_config --bindir.
#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <unistd.h>
#include <vector>

#include "ado/ADOCommunicator.h"
#include "ado/ADOLoadLayer.h"
#include "load/LoadReport.h"
#include "load/LoadRunner.h"
#include "platform/adodb/ADOCommand.h"
#include "platform/adodb/ADOConnection.h"
#include "platform/adodb/ConnectionString.h"

using adodb::ConnectionString;
using adodb::TADOCommand;
using adodb::TADOConnection;

namespace {

constexpr int kRounds = 3;

const char* const kScript = "\\set tid random(0, 9)\n"
                            "\\set bid :tid / 10\n"
                            "\\set aid random(0, 99999)\n"
                            "\\set delta random(-5000, 5000)\n"
                            "BEGIN;\n"
                            "UPDATE accounts SET Abalance = Abalance + :delta WHERE Aid = :aid;\n"
                            "SELECT Abalance FROM accounts WHERE Aid = :aid;\n"
                            "UPDATE tellers SET Tbalance = Tbalance + :delta WHERE Tid = :tid;\n"
                            "UPDATE branches SET Bbalance = Bbalance + :delta WHERE Bid = :bid;\n"
                            "INSERT INTO history (Tid, Bid, Aid, Delta, Time, Remark) "
                            "VALUES (:tid, :bid, :aid, :delta, CURRENT_TIMESTAMP, 'filler');\n"
                            "END;\n";

std::string output(const std::string& command)
{
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        throw std::runtime_error("cannot run " + command);
    std::string text;
    std::array<char, 4096> buffer{};
    while (std::size_t n = fread(buffer.data(), 1, buffer.size(), pipe))
        text.append(buffer.data(), n);
    if (pclose(pipe) != 0)
        throw std::runtime_error(command + " failed:\n" + text);
    return text;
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
    TADOConnection connection;
    connection.SetConnectionString(connectionString);
    connection.Open();
    TADOCommand command;
    command.SetConnection(&connection);
    std::ifstream file(ZELTRIN_SOURCE_DIR "/sql/postgresql/schema.sql");
    std::stringstream schema;
    for (std::string line; std::getline(file, line);)
        if (line.rfind("--", 0) != 0)
            schema << line << '\n';
    command.SetCommandText("DROP TABLE IF EXISTS branches, tellers, accounts, history");
    command.Execute();
    std::string statement;
    while (std::getline(schema, statement, ';')) {
        if (statement.find_first_not_of(" \n") == std::string::npos)
            continue;
        command.SetCommandText(statement);
        command.Execute();
    }
    TStringLines log;
    TADOCommunicator communicator(&log, connectionString);
    if (!communicator.connect() || !communicator.generateData())
        throw std::runtime_error("generation failed: " + communicator.lastError());
    communicator.disconnect();
    command.SetCommandText("VACUUM ANALYZE");
    command.Execute();
}

double layerTps(const std::string& connectionString, unsigned clients, int seconds)
{
    TADOLoadLayer layer({connectionString});
    TLoadSettings settings;
    settings.clients = clients;
    settings.duration = std::chrono::seconds(seconds);
    TLoadRunner runner(layer, settings);
    runner.start();
    const TLoadResult result = runner.wait();
    if (!loadSucceeded(result))
        throw std::runtime_error("the load failed: " + loadSummary(result).back() + " " +
                                 result.error + " " + result.firstFailure);
    return static_cast<double>(result.completed) / result.workSeconds;
}

struct Pgbench {
    std::string program;
    std::string arguments;  // host, port, user, database
    std::string script;
};

double pgbenchTps(const Pgbench& pgbench, unsigned clients, int seconds)
{
    const std::string text =
        output(pgbench.program + " -n -M prepared -c " + std::to_string(clients) + " -j " +
               std::to_string(clients) + " -T " + std::to_string(seconds) + " -f " +
               pgbench.script + " " + pgbench.arguments + " 2>&1");
    const std::string marker = "tps = ";
    const std::size_t at = text.find(marker);
    if (at == std::string::npos)
        throw std::runtime_error("no tps in pgbench's output:\n" + text);
    return std::stod(text.substr(at + marker.size()));
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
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
        std::string bindir = output("pg_config --bindir");
        bindir.erase(bindir.find_last_not_of("\n") + 1);
        char scriptPath[] = "/tmp/zeltrin-tpcb-XXXXXX";
        const int fd = mkstemp(scriptPath);
        if (fd < 0)
            throw std::runtime_error("cannot make the pgbench script");
        if (write(fd, kScript, std::char_traits<char>::length(kScript)) < 0)
            throw std::runtime_error("cannot write the pgbench script");
        close(fd);
        const Pgbench pgbench{quoted(bindir + "/pgbench"),
                              "-h " + quoted(get("Data Source")) + " -p " + quoted(get("Port")) +
                                  " -U " + quoted(get("User ID")) + " " +
                                  quoted(get("Initial Catalog")),
                              scriptPath};

        prepareTables(postgresql);
        std::printf("TPC-B load, %d s rounds, synchronous_commit = off, scale 1\n", seconds);
        for (const unsigned clients : {1u, 4u}) {
            std::vector<double> layer, reference;
            for (int round = 0; round < kRounds; ++round) {
                // The order alternates, so neither side always runs on a warmer server.
                if (round % 2 == 0) {
                    layer.push_back(layerTps(layerString, clients, seconds));
                    reference.push_back(pgbenchTps(pgbench, clients, seconds));
                } else {
                    reference.push_back(pgbenchTps(pgbench, clients, seconds));
                    layer.push_back(layerTps(layerString, clients, seconds));
                }
                std::printf("  %u client(s) round %d: layer %8.1f tps   pgbench %8.1f tps\n",
                            clients, round + 1, layer.back(), reference.back());
            }
            const double ratio = median(layer) / median(reference);
            std::printf("%u client(s): layer %.1f tps, pgbench -M prepared %.1f tps, ratio %.2f "
                        "(goal >= 0.90) %s\n",
                        clients, median(layer), median(reference), ratio,
                        ratio >= 0.9 ? "ok" : "UNDER");
        }
        unlink(scriptPath);

        std::printf("The layer on each provider (median of %d rounds):\n", kRounds);
        std::vector<std::pair<std::string, std::string>> providers = {{"PostgreSQL", layerString}};
        char sqliteFile[] = "/tmp/zeltrin-load-bench-XXXXXX";
        const int sqliteFd = mkstemp(sqliteFile);
        close(sqliteFd);
        unlink(sqliteFile);
        {
            const std::string sqlite = std::string("Provider=SQLite;Data Source=") + sqliteFile;
            TADOConnection connection;
            connection.SetConnectionString(sqlite);
            connection.Open();
            TADOCommand command;
            command.SetConnection(&connection);
            std::ifstream file(ZELTRIN_SOURCE_DIR "/sql/sqlite/schema.sql");
            std::stringstream schema;
            for (std::string line; std::getline(file, line);)
                if (line.rfind("--", 0) != 0)
                    schema << line << '\n';
            std::string statement;
            while (std::getline(schema, statement, ';')) {
                if (statement.find_first_not_of(" \n") == std::string::npos)
                    continue;
                command.SetCommandText(statement);
                command.Execute();
            }
            TStringLines log;
            TADOCommunicator communicator(&log, sqlite);
            if (!communicator.connect() || !communicator.generateData())
                throw std::runtime_error("SQLite generation failed: " + communicator.lastError());
            communicator.disconnect();
            providers.push_back({"SQLite (rollback journal, a file in /tmp)", sqlite});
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
        unlink(sqliteFile);
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
}
