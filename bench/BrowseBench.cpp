// Browsing the accounts at scale N (100000 N rows; N from the first argument
// or ZELTRIN_BENCH_SCALE, else 100) as the data page does it: preparing the
// table and reading the first screen of cells, then jumping to the last record
// and reading a screen there (and in the middle, where a server cursor skips
// half the rows on the data source), and how much the process grew (its
// peak resident size over the size before). With the server cursor each step
// stays within 100 ms and the growth within 50 MB whatever the scale; the
// client cursor's figures stand beside them, and those of the raw API running
// what a screen needs at the least: the count, and the screen's rows by the
// key. On SQLite (a new file) always and on PostgreSQL when
// ZELTRIN_TEST_POSTGRESQL is set; its accounts table is replaced, and dropped
// at the end.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include <libpq-fe.h>
#include <sqlite3.h>
#include <unistd.h>

#include "BenchSupport.h"
#include "ado/ADOCommunicator.h"
#include "framework/LineSink.h"
#include "framework/Schema.h"
#include "platform/adodb/ADOCommand.h"
#include "platform/adodb/ADOConnection.h"
#include "platform/adodb/ConnectionString.h"

using adodb::TADOCommand;
using adodb::TADOConnection;

namespace {

constexpr int screenRows = 30;
constexpr int serverRuns = 3;
constexpr double stepTargetMs = 100;
constexpr double growthTargetMb = 50;

void run(TADOConnection& connection, const std::string& sql)
{
    TADOCommand command;
    command.SetConnection(&connection);
    command.SetCommandText(sql);
    command.Execute();
}

// The accounts as the generator writes them, made by one statement on the
// data source: the benchmark measures browsing, not filling.
void fill(const std::string& connectionString, bool postgresql, std::uint32_t scale)
{
    TADOConnection connection;
    connection.SetConnectionString(connectionString);
    connection.SetLoginPrompt(false);
    connection.Open();
    run(connection, "DROP TABLE IF EXISTS accounts");
    run(connection, "CREATE TABLE accounts (Aid INTEGER PRIMARY KEY, Bid INTEGER, "
                    "Abalance INTEGER, Remark VARCHAR(84))");
    const std::string last = std::to_string(std::uint64_t{scale} * tpcb::AccountsPerBranch - 1);
    if (postgresql) {
        const std::string numbers = "generate_series(0, " + last + ") i";
        run(connection, "INSERT INTO accounts SELECT i, i / 100000, 0, 'filler' FROM " + numbers);
        run(connection, "VACUUM ANALYZE accounts");
        return;
    }
    const std::string numbers = "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n "
                                "WHERE i < " +
                                last + ") ";
    run(connection, numbers + "INSERT INTO accounts SELECT i, i / 100000, 0, 'filler' FROM n");
}

// The server is the tests' one: the rows it was given do not stay there.
void dropAccounts(const std::string& connectionString)
{
    TADOConnection connection;
    connection.SetConnectionString(connectionString);
    connection.SetLoginPrompt(false);
    connection.Open();
    run(connection, "DROP TABLE accounts");
}

long long statusKb(const char* field)
{
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind(field, 0) == 0)
            return std::atoll(line.c_str() + std::string(field).size());
    }
    throw std::runtime_error(std::string("no ") + field + " in /proc/self/status");
}

// Sets the peak resident size back to the resident size now.
void resetPeak()
{
    std::ofstream("/proc/self/clear_refs") << "5";
}

struct Figures {
    double firstScreenMs = 1e300;
    double lastScreenMs = 1e300;
    double middleScreenMs = 1e300;
    double growthMb = 0;
    std::vector<std::string> cells;  // both screens, to hold the cursors to the same text
};

std::vector<std::string> readScreen(TADOCommunicator& communicator, int from, int columns)
{
    std::vector<std::string> cells;
    for (int row = from; row < from + screenRows; ++row)
        for (int column = 0; column < columns; ++column)
            cells.push_back(communicator.getCellData(column, row));
    return cells;
}

Figures browse(const std::string& connectionString, bool onServer, int runs)
{
    Figures figures;
    for (int i = 0; i < runs; ++i) {
        TStringLines log;
        TADOCommunicator communicator(&log, connectionString);
        communicator.setBrowsesOnServer(onServer);
        if (!communicator.connect())
            throw std::runtime_error(communicator.lastError());
        resetPeak();
        const long long before = statusKb("VmRSS:");
        int columns = 0;
        int rows = 0;
        const Stopwatch first;
        if (!communicator.prepareTableForBrowsing(AccountsTable, columns, rows))
            throw std::runtime_error(communicator.lastError());
        std::vector<std::string> cells = readScreen(communicator, 1, columns);
        const double firstMs = first.elapsed().wallMs;
        const Stopwatch last;
        const std::vector<std::string> end = readScreen(communicator, rows - screenRows, columns);
        const double lastMs = last.elapsed().wallMs;
        const Stopwatch middle;
        const std::vector<std::string> centre = readScreen(communicator, rows / 2, columns);
        const double middleMs = middle.elapsed().wallMs;
        const double growth = static_cast<double>(statusKb("VmHWM:") - before) / 1024.0;
        cells.insert(cells.end(), end.begin(), end.end());
        cells.insert(cells.end(), centre.begin(), centre.end());
        communicator.unprepareTableForBrowsing(AccountsTable);
        communicator.disconnect();

        figures.firstScreenMs = std::min(figures.firstScreenMs, firstMs);
        figures.lastScreenMs = std::min(figures.lastScreenMs, lastMs);
        figures.middleScreenMs = std::min(figures.middleScreenMs, middleMs);
        figures.growthMb = std::max(figures.growthMb, growth);
        figures.cells = std::move(cells);
    }
    return figures;
}

// The raw API's figures: a statement's rows read as text, and its answers.
class RawSource {
public:
    virtual ~RawSource() = default;
    virtual std::vector<std::string> query(const std::string& sql) = 0;
};

class RawSqlite : public RawSource {
public:
    explicit RawSqlite(const std::string& path)
    {
        if (sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK)
            throw std::runtime_error("cannot open " + path);
    }
    ~RawSqlite() override { sqlite3_close(db_); }

    std::vector<std::string> query(const std::string& sql) override
    {
        sqlite3_stmt* stmt = nullptr;
        if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK)
            throw std::runtime_error(sqlite3_errmsg(db_));
        std::vector<std::string> cells;
        while (sqlite3_step(stmt) == SQLITE_ROW)
            for (int i = 0; i < sqlite3_column_count(stmt); ++i) {
                const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, i));
                cells.emplace_back(text != nullptr ? text : "");
            }
        sqlite3_finalize(stmt);
        return cells;
    }

private:
    sqlite3* db_ = nullptr;
};

class RawPostgresql : public RawSource {
public:
    explicit RawPostgresql(const std::string& connectionString)
    {
        const adodb::ConnectionString properties = adodb::ConnectionString::parse(connectionString);
        std::vector<std::string> keys;
        std::vector<std::string> values;
        for (const auto& [name, libpq] : {std::pair{"Data Source", "host"},
                                          {"Port", "port"},
                                          {"Initial Catalog", "dbname"},
                                          {"User ID", "user"},
                                          {"Password", "password"}}) {
            if (const std::optional<std::string> value = properties.get(name)) {
                keys.emplace_back(libpq);
                values.push_back(*value);
            }
        }
        std::vector<const char*> keyWords;
        std::vector<const char*> valueWords;
        for (std::size_t i = 0; i < keys.size(); ++i) {
            keyWords.push_back(keys[i].c_str());
            valueWords.push_back(values[i].c_str());
        }
        keyWords.push_back(nullptr);
        valueWords.push_back(nullptr);
        connection_ = PQconnectdbParams(keyWords.data(), valueWords.data(), 0);
        if (PQstatus(connection_) != CONNECTION_OK)
            throw std::runtime_error(PQerrorMessage(connection_));
    }
    ~RawPostgresql() override { PQfinish(connection_); }

    std::vector<std::string> query(const std::string& sql) override
    {
        PGresult* result = PQexec(connection_, sql.c_str());
        if (PQresultStatus(result) != PGRES_TUPLES_OK) {
            const std::string message = PQerrorMessage(connection_);
            PQclear(result);
            throw std::runtime_error(message);
        }
        std::vector<std::string> cells;
        for (int row = 0; row < PQntuples(result); ++row)
            for (int i = 0; i < PQnfields(result); ++i)
                cells.emplace_back(PQgetvalue(result, row, i));
        PQclear(result);
        return cells;
    }

private:
    PGconn* connection_ = nullptr;
};

// The count, then the first screen by the key; then the last screen.
Figures browseRaw(RawSource& source, int runs)
{
    Figures figures;
    for (int i = 0; i < runs; ++i) {
        const Stopwatch first;
        const std::string count = source.query("SELECT COUNT(*) FROM accounts").at(0);
        const std::vector<std::string> head =
            source.query("SELECT * FROM accounts ORDER BY Aid LIMIT " + std::to_string(screenRows));
        figures.firstScreenMs = std::min(figures.firstScreenMs, first.elapsed().wallMs);
        const Stopwatch last;
        const std::vector<std::string> tail = source.query(
            "SELECT * FROM accounts ORDER BY Aid DESC LIMIT " + std::to_string(screenRows));
        figures.lastScreenMs = std::min(figures.lastScreenMs, last.elapsed().wallMs);
        const Stopwatch middle;
        const std::vector<std::string> centre =
            source.query("SELECT * FROM accounts ORDER BY Aid LIMIT " + std::to_string(screenRows) +
                         " OFFSET " + std::to_string(std::stoll(count) / 2));
        figures.middleScreenMs = std::min(figures.middleScreenMs, middle.elapsed().wallMs);
        if (count.empty() || head.empty() || tail.empty() || centre.empty())
            throw std::runtime_error("the raw API read no accounts");
    }
    return figures;
}

const char* verdict(bool ok)
{
    return ok ? "ok" : "OVER";
}

void compare(const char* label, const std::string& connectionString, std::uint32_t scale,
             RawSource& raw)
{
    std::printf("%s, scale %u (%llu accounts)\n", label, scale,
                static_cast<unsigned long long>(scale) * tpcb::AccountsPerBranch);
    const Figures server = browse(connectionString, true, serverRuns);
    const Figures client = browse(connectionString, false, 1);
    const Figures reference = browseRaw(raw, serverRuns);
    if (server.cells != client.cells)
        throw std::runtime_error("the server cursor showed other cells than the client cursor");
    std::printf("  %-24s %12s %12s %12s\n", "", "server", "client", "raw");
    std::printf("  %-24s %9.2f ms %9.2f ms %9.2f ms   (server <= %.0f ms) %s\n",
                "prepare + first screen", server.firstScreenMs, client.firstScreenMs,
                reference.firstScreenMs, stepTargetMs,
                verdict(server.firstScreenMs <= stepTargetMs));
    std::printf("  %-24s %9.2f ms %9.2f ms %9.2f ms   (server <= %.0f ms) %s\n",
                "last record + screen", server.lastScreenMs, client.lastScreenMs,
                reference.lastScreenMs, stepTargetMs, verdict(server.lastScreenMs <= stepTargetMs));
    std::printf("  %-24s %9.2f ms %9.2f ms %9.2f ms\n", "middle record + screen",
                server.middleScreenMs, client.middleScreenMs, reference.middleScreenMs);
    std::printf("  %-24s %9.1f MB %9.1f MB %12s   (server <= %.0f MB) %s\n", "process growth",
                server.growthMb, client.growthMb, "", growthTargetMb,
                verdict(server.growthMb <= growthTargetMb));
    std::printf("  both cursors showed the same %zu cells\n", server.cells.size());
}

std::uint32_t scaleOf(int argc, char** argv)
{
    const char* text = argc > 1 ? argv[1] : std::getenv("ZELTRIN_BENCH_SCALE");
    if (text == nullptr)
        return 100;
    const std::optional<std::uint32_t> scale = tpcb::parseScale(text);
    if (!scale)
        throw std::runtime_error(std::string("not a scale: ") + text);
    return *scale;
}

}  // namespace

int main(int argc, char** argv)
{
    const std::string path = "/tmp/zeltrin-browse-" + std::to_string(getpid()) + ".db";
    int status = 0;
    try {
        const std::uint32_t scale = scaleOf(argc, argv);
        std::printf("browsing the accounts, screens of %d rows; server cursor best of %d runs, "
                    "client cursor one run\n",
                    screenRows, serverRuns);
        const std::string sqlite = "Provider=SQLite;Data Source=" + path;
        fill(sqlite, false, scale);
        RawSqlite rawSqlite(path);
        compare("SQLite", sqlite, scale, rawSqlite);
        if (const char* postgresql = std::getenv("ZELTRIN_TEST_POSTGRESQL")) {
            fill(postgresql, true, scale);
            RawPostgresql rawPostgresql(postgresql);
            compare("PostgreSQL", postgresql, scale, rawPostgresql);
            dropAccounts(postgresql);
        } else
            std::printf("PostgreSQL: ZELTRIN_TEST_POSTGRESQL is not set, not measured\n");
    } catch (const Exception& e) {
        std::fprintf(stderr, "%s\n", e.Message().c_str());
        status = 1;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        status = 1;
    }
    std::remove(path.c_str());
    std::remove((path + "-journal").c_str());
    return status;
}
