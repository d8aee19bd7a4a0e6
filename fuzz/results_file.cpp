// A results file as anyone may make it: a version of the fuzzer's choosing,
// a run's JSON payload and SQL of its own run on the file with no limit, as
// an attacker's SQLite would. Reading it (history, compare, both exports) and
// recording into it either works or throws Exception, and a file of a version
// outside the known range, or of the current one with objects the base file
// lacks, is never opened.
//
// Input: four bytes of version (little-endian), the payload up to a NUL byte,
// then the SQL.
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sqlite3.h>
#include <sstream>
#include <string>
#include <unistd.h>

#include "platform/sysutils/Exception.h"
#include "results/CsvExport.h"
#include "results/JsonExport.h"
#include "results/ResultsSchema.h"
#include "results/ResultsStore.h"
#include "results/RunComparison.h"

namespace {

namespace fs = std::filesystem;

TRunRecord loadRun()
{
    TRunRecord run;
    run.kind = "load";
    run.origin.provider = "SQLite";
    run.durations = {{"Zátěžový test", 1.5}};
    run.measuredLine = 0;
    TLoadRecord load;
    load.clients = 2;
    load.tps = 100;
    load.series = {{1, 100, 1, 2, 3, 0, 0}};
    load.histogram = {{1000, 10, 5}};
    run.load = load;
    return run;
}

// A folder of its own for each input, gone after it: libFuzzer ends a run
// without the program's exit handlers.
fs::path newFolder()
{
    char pattern[] = "/tmp/zeltrin-fuzz-results-XXXXXX";
    if (!mkdtemp(pattern))
        std::abort();
    return pattern;
}

// The bytes of a results file of two runs, the file each input starts from.
const std::string& baseFile()
{
    static const std::string bytes = [] {
        const fs::path folder = newFolder();
        const std::string name = (folder / "base.db").string();
        {
            TResultsStore store(name, TResultsAccess::Write);
            store.record(loadRun());
            store.record(loadRun());
        }
        std::ifstream in(name, std::ios::binary);
        std::string text{std::istreambuf_iterator<char>(in), {}};
        fs::remove_all(folder);
        return text;
    }();
    return bytes;
}

long long schemaObjects(sqlite3* db)
{
    sqlite3_stmt* statement = nullptr;
    sqlite3_prepare_v2(db, "SELECT count(*) FROM sqlite_schema", -1, &statement, nullptr);
    const long long count =
        sqlite3_step(statement) == SQLITE_ROW ? sqlite3_column_int64(statement, 0) : -1;
    sqlite3_finalize(statement);
    return count;
}

// The input's SQL changes the file and nothing beside it: no other database
// attached, none written by VACUUM INTO.
int onlyThisFile(void*, int action, const char*, const char*, const char*, const char*)
{
    return action == SQLITE_ATTACH || action == SQLITE_DETACH ? SQLITE_DENY : SQLITE_OK;
}

bool writesElsewhere(std::string sql)
{
    for (char& c : sql)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return sql.find("vacuum") != std::string::npos;
}

// Makes the file as the input says; answers whether the schema is still the
// one of the base file.
bool makeFile(const std::string& name, std::int32_t version, const std::string& payload,
              const std::string& sql)
{
    std::ofstream(name, std::ios::binary) << baseFile();
    sqlite3* db = nullptr;
    if (sqlite3_open(name.c_str(), &db) != SQLITE_OK)
        std::abort();
    const long long before = schemaObjects(db);
    sqlite3_stmt* update = nullptr;
    sqlite3_prepare_v2(db, "UPDATE runs SET payload = ?", -1, &update, nullptr);
    sqlite3_bind_text(update, 1, payload.data(), static_cast<int>(payload.size()),
                      SQLITE_TRANSIENT);
    sqlite3_step(update);
    sqlite3_finalize(update);
    sqlite3_exec(db, ("PRAGMA user_version = " + std::to_string(version)).c_str(), nullptr, nullptr,
                 nullptr);
    sqlite3_set_authorizer(db, onlyThisFile, nullptr);
    if (!writesElsewhere(sql))
        sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr);
    const bool sameSchema = schemaObjects(db) == before;
    sqlite3_close(db);
    return sameSchema;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 4)
        return 0;
    const auto version = static_cast<std::int32_t>(
        static_cast<std::uint32_t>(data[0]) | static_cast<std::uint32_t>(data[1]) << 8 |
        static_cast<std::uint32_t>(data[2]) << 16 | static_cast<std::uint32_t>(data[3]) << 24);
    const std::string rest(reinterpret_cast<const char*>(data) + 4, size - 4);
    const std::size_t end = rest.find('\0');
    const std::string payload = rest.substr(0, end);
    const std::string sql = end == std::string::npos ? std::string() : rest.substr(end + 1);
    const fs::path folder = newFolder();
    const std::string name = (folder / "results.db").string();
    const bool sameSchema = makeFile(name, version, payload, sql);
    try {
        const TResultsStore store(name, TResultsAccess::Read);
        // SQL of the input may have changed the version or the objects back.
        sqlite3* db = nullptr;
        sqlite3_open_v2(name.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
        sqlite3_stmt* statement = nullptr;
        sqlite3_prepare_v2(db, "PRAGMA user_version", -1, &statement, nullptr);
        const long long stored =
            sqlite3_step(statement) == SQLITE_ROW ? sqlite3_column_int64(statement, 0) : -1;
        sqlite3_finalize(statement);
        sqlite3_close(db);
        if (!results_schema::knownVersion(stored) ||
            (!sameSchema && stored == results_schema::CurrentVersion))
            std::abort();
        const std::vector<TRunRecord> runs = store.read(store.lastIds(0));
        std::ostringstream out;
        if (runs.size() >= 2)
            comparisonText(runs);
        writeRunsCsv(runs, out);
        writeRunsJson(runs, out);
    } catch (const Exception&) {
        // Refused, or a payload too deep: said, not crashed.
    }
    try {
        TResultsStore(name, TResultsAccess::Write).record(loadRun());
    } catch (const Exception&) {
    }
    fs::remove_all(folder);
    return 0;
}
