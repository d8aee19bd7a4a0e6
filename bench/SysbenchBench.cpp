// The TPC-B load through the data-access layer against sysbench running the
// same five statements as a Lua script (prepared, --db-ps-mode=auto), on the
// same MariaDB tables filled once by the generator, READ COMMITTED, with 1, 4
// and 8 clients in rounds whose order rotates; once on loopback and once
// through a proxy of this benchmark that delays every byte by half of a 1 ms
// round trip and counts the round trips. Prints each round's tps and the
// client processor time per transaction, the ratios of the medians and the
// round trips per transaction:
//   ZELTRIN_SYSBENCH_MARIADB   the server (TCP), else ZELTRIN_TEST_MARIADB
//   ZELTRIN_LOAD_BENCH_SECONDS length of a round (default 5)
//   ZELTRIN_BENCH_SCALE        scale of the tables (default 10)
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <stdexcept>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "BenchSupport.h"
#include "DelayProxy.h"
#include "LayerLoad.h"
#include "TestTables.h"
#include "ado/ADOCommunicator.h"
#include "load/LoadRunner.h"
#include "platform/adodb/ADOCommand.h"
#include "platform/adodb/ADOConnection.h"
#include "platform/adodb/ConnectionString.h"

using adodb::ConnectionString;

namespace {

constexpr int kRounds = 3;

const char* const kScript = R"lua(sysbench.cmdline.options = {
  scale = {"Scale of the TPC-B tables", 1}
}

local function prepare(sql, ...)
  local statement = con:prepare(sql)
  local parameters = {}
  for i, kind in ipairs({...}) do
    parameters[i] = kind == "text" and statement:bind_create(sysbench.sql.type.VARCHAR, 22)
                    or statement:bind_create(sysbench.sql.type.INT)
  end
  statement:bind_param(unpack(parameters))
  return statement, parameters
end

function thread_init()
  drv = sysbench.sql.driver()
  con = drv:connect()
  con:query("SET SESSION TRANSACTION ISOLATION LEVEL READ COMMITTED")
  ua, pa = prepare("UPDATE accounts SET Abalance = Abalance + ? WHERE Aid = ?", "int", "int")
  sa, ps = prepare("SELECT Abalance FROM accounts WHERE Aid = ?", "int")
  ut, pt = prepare("UPDATE tellers SET Tbalance = Tbalance + ? WHERE Tid = ?", "int", "int")
  ub, pb = prepare("UPDATE branches SET Bbalance = Bbalance + ? WHERE Bid = ?", "int", "int")
  ih, ph = prepare("INSERT INTO history (Tid, Bid, Aid, Delta, Time, Remark)" ..
                   " VALUES (?, ?, ?, ?, CURRENT_TIMESTAMP, ?)", "int", "int", "int", "int", "text")
  ph[5]:set("sysbench-tpcb-remark-0")
end

function event()
  local scale = sysbench.opt.scale
  local tid = sysbench.rand.uniform(0, 10 * scale - 1)
  local bid = math.floor(tid / 10)
  local aid = sysbench.rand.uniform(0, 100000 * scale - 1)
  -- Its bounds are unsigned: a negative one wraps.
  local delta = sysbench.rand.uniform(0, 10000) - 5000
  con:query("BEGIN")
  pa[1]:set(delta); pa[2]:set(aid); ua:execute()
  ps[1]:set(aid); sa:execute()
  pt[1]:set(delta); pt[2]:set(tid); ut:execute()
  pb[1]:set(delta); pb[2]:set(bid); ub:execute()
  ph[1]:set(tid); ph[2]:set(bid); ph[3]:set(aid); ph[4]:set(delta); ih:execute()
  con:query("COMMIT")
end

function thread_done()
  con:disconnect()
end
)lua";

struct Round {
    double tps = 0;
    double cpuMicroseconds = 0;  // of the client, per transaction
    double transactions = 0;
};

// A file of mode 0600 removed when it goes, however the benchmark ends: the
// options file holds the password.
class PrivateFile {
public:
    PrivateFile(const char* pattern, const std::string& text);
    ~PrivateFile() { unlink(path_.c_str()); }
    PrivateFile(const PrivateFile&) = delete;
    PrivateFile& operator=(const PrivateFile&) = delete;
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

PrivateFile::PrivateFile(const char* pattern, const std::string& text) : path_(pattern)
{
    const int fd = mkstemps(path_.data(), static_cast<int>(path_.size() - path_.rfind('X') - 1));
    if (fd < 0)
        throw std::runtime_error("cannot make " + path_);
    fchmod(fd, 0600);
    const bool written = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    close(fd);
    if (!written) {
        unlink(path_.c_str());
        throw std::runtime_error("cannot write " + path_);
    }
}

Round layerRound(const std::string& connectionString, std::uint32_t scale, unsigned clients,
                 int seconds)
{
    const ProcessorTime before = ProcessorTime::now();
    TLoadSettings settings;
    settings.clients = clients;
    settings.scale = scale;
    settings.duration = std::chrono::seconds(seconds);
    const TLoadResult result = runLayerLoad(connectionString, settings);
    const ProcessorTime after = ProcessorTime::now();
    const double transactions = static_cast<double>(result.completed);
    return {transactions / result.workSeconds, (after.self - before.self) * 1e6 / transactions,
            transactions};
}

// The password goes in a file of sysbench's options, never on its command line;
// the script's own option (the scale) only on the command line, where sysbench reads it.
Round sysbenchRound(const std::string& script, const std::string& options, std::uint32_t scale,
                    unsigned clients, int seconds)
{
    const ProcessorTime before = ProcessorTime::now();
    const std::string text = commandOutput("sysbench --config-file=" + options +
                                           " --threads=" + std::to_string(clients) +
                                           " --time=" + std::to_string(seconds) + " " + script +
                                           " --scale=" + std::to_string(scale) + " run 2>&1");
    const ProcessorTime after = ProcessorTime::now();
    const std::string marker = "transactions:";
    const std::size_t at = text.find(marker);
    const std::size_t open = text.find('(', at);
    if (at == std::string::npos || open == std::string::npos)
        throw std::runtime_error("no transactions in sysbench's output:\n" + text);
    const double transactions = std::stod(text.substr(at + marker.size()));
    const double tps = std::stod(text.substr(open + 1));
    return {tps, (after.children - before.children) * 1e6 / transactions, transactions};
}

}  // namespace

int main()
{
    try {
        const char* server = std::getenv("ZELTRIN_SYSBENCH_MARIADB");
        if (!server || !*server)
            server = std::getenv("ZELTRIN_TEST_MARIADB");
        if (!server || !*server) {
            std::fprintf(stderr, "Set ZELTRIN_SYSBENCH_MARIADB or ZELTRIN_TEST_MARIADB.\n");
            return 1;
        }
        const char* secondsText = std::getenv("ZELTRIN_LOAD_BENCH_SECONDS");
        const int seconds = secondsText ? std::atoi(secondsText) : 5;
        const char* scaleText = std::getenv("ZELTRIN_BENCH_SCALE");
        const auto scale = static_cast<std::uint32_t>(scaleText ? std::atoi(scaleText) : 10);
        ConnectionString properties = ConnectionString::parse(server);
        const auto get = [&](const char* name) { return properties.get(name).value_or(""); };
        const int port = std::atoi(get("Port").c_str());

        makeTestTables(server, "mariadb");
        {
            adodb::TADOConnection connection;
            connection.SetConnectionString(server);
            connection.Open();
            adodb::TADOCommand clear;
            clear.SetConnection(&connection);
            clear.SetCommandText("TRUNCATE TABLE history");
            clear.Execute();
            for (const char* table : {"accounts", "tellers", "branches"}) {
                clear.SetCommandText(std::string("DELETE FROM ") + table);
                clear.Execute();
            }
        }
        TStringLines log;
        TADOCommunicator communicator(&log, server);
        communicator.setScale(scale);
        if (!communicator.connect() || !communicator.generateData())
            throw std::runtime_error("the fill failed: " + communicator.lastError());
        communicator.disconnect();

        const PrivateFile script("/tmp/zeltrin-tpcb-XXXXXX.lua", kScript);
        const char* settings[] = {"Pipelining=No;BulkExecution=No", ""};
        std::printf("TPC-B load, %d s rounds, scale %u, READ COMMITTED; client processor time "
                    "per transaction in brackets; server %s:%d, innodb_flush_log_at_trx_commit "
                    "as the server has it\n",
                    seconds, scale, get("Data Source").c_str(), port);
        for (const int delayMicroseconds : {0, 1000}) {
            std::optional<DelayProxy> proxy;
            int target = port;
            if (delayMicroseconds > 0) {
                proxy.emplace(port, std::chrono::microseconds(delayMicroseconds));
                target = proxy->port();
            }
            properties.set("Port", std::to_string(target));
            const std::string layerString = properties.toString();
            const PrivateFile options(
                "/tmp/zeltrin-sysbench-XXXXXX.cfg",
                "db-driver=mysql\nmysql-host=" + get("Data Source") +
                    "\nmysql-port=" + std::to_string(target) + "\nmysql-user=" + get("User ID") +
                    "\nmysql-password=" + get("Password") + "\nmysql-db=" + get("Initial Catalog") +
                    "\ndb-ps-mode=auto\nmysql-ignore-errors=1213,1205\n");
            std::printf("%s\n", delayMicroseconds > 0
                                    ? "behind a 1 ms round trip (the layer's processor time "
                                      "includes the proxy's, which runs in this process)"
                                    : "loopback");
            for (const unsigned clients : {1u, 4u, 8u}) {
                std::vector<double> tps[3], cpu[3], trips[3];
                for (int round = 0; round < kRounds; ++round) {
                    Round measured[3];
                    for (int turn = 0; turn < 3; ++turn) {
                        const int side = (round + turn) % 3;
                        const long long tripsBefore = proxy ? proxy->roundTrips() : 0;
                        measured[side] = side == 2 ? sysbenchRound(script.path(), options.path(),
                                                                   scale, clients, seconds)
                                                   : layerRound(layerString + ";" + settings[side],
                                                                scale, clients, seconds);
                        if (proxy)
                            trips[side].push_back(
                                static_cast<double>(proxy->roundTrips() - tripsBefore) /
                                measured[side].transactions);
                        tps[side].push_back(measured[side].tps);
                        cpu[side].push_back(measured[side].cpuMicroseconds);
                    }
                    std::printf("  %u client(s) round %d: layer %8.1f tps (%5.1f us)   layer "
                                "Pipelining=No %8.1f tps (%5.1f us)   sysbench %8.1f tps (%5.1f "
                                "us)\n",
                                clients, round + 1, measured[1].tps, measured[1].cpuMicroseconds,
                                measured[0].tps, measured[0].cpuMicroseconds, measured[2].tps,
                                measured[2].cpuMicroseconds);
                }
                const double goal = delayMicroseconds > 0 ? 1.15 : 1.0;
                const double ratio = median(tps[1]) / median(tps[2]);
                std::printf("%u client(s): layer %.1f tps, Pipelining=No %.1f, sysbench %.1f; "
                            "layer/sysbench %.2f (goal >= %.2f) %s, Pipelining=No/sysbench %.2f",
                            clients, median(tps[1]), median(tps[0]), median(tps[2]), ratio, goal,
                            ratio >= goal ? "ok" : "UNDER", median(tps[0]) / median(tps[2]));
                if (proxy)
                    std::printf("; round trips per transaction: layer %.2f, Pipelining=No %.2f, "
                                "sysbench %.2f",
                                median(trips[1]), median(trips[0]), median(trips[2]));
                std::printf("\n");
                std::fflush(stdout);
            }
        }
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "sysbench_bench: %s\n", e.what());
        return 1;
    }
}
