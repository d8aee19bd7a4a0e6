// The generation at scale 10 (10 branches, 100 tellers, 1000000 accounts, each
// table in one transaction through one prepared statement) through
// TADOCommunicator::generateData on SQLite, against the same three loops on
// the raw sqlite3 API, in the same run, on fresh files of the test schema.
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>

#include <sqlite3.h>
#include <unistd.h>

#include "BenchSupport.h"
#include "ado/ADOCommunicator.h"
#include "framework/LineSink.h"

namespace {

constexpr std::uint32_t scale = 10;
constexpr int runs = 5;

void check(sqlite3* db, int rc, int expected = SQLITE_OK)
{
    if (rc != expected)
        throw std::runtime_error(sqlite3_errmsg(db));
}

sqlite3* openRaw(const std::string& path)
{
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(path.c_str(), &db,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                        nullptr) != SQLITE_OK)
        throw std::runtime_error("cannot open " + path);
    return db;
}

void freshFile(const std::string& path)
{
    std::remove(path.c_str());
    std::remove((path + "-journal").c_str());
    std::ifstream file(ZELTRIN_SOURCE_DIR "/sql/sqlite/schema.sql");
    std::stringstream schema;
    schema << file.rdbuf();
    sqlite3* db = openRaw(path);
    check(db, sqlite3_exec(db, schema.str().c_str(), nullptr, nullptr, nullptr));
    sqlite3_close(db);
}

// One table in one transaction, as the generator fills it; rowsPerBranch 0 for
// the branches, which have no branch column.
void fillRaw(sqlite3* db, const char* insert, std::uint32_t rows, std::uint32_t rowsPerBranch)
{
    check(db, sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr));
    sqlite3_stmt* stmt = nullptr;
    check(db, sqlite3_prepare_v3(db, insert, -1, SQLITE_PREPARE_PERSISTENT, &stmt, nullptr));
    for (std::uint32_t i = 0; i < rows; ++i) {
        int column = 1;
        sqlite3_bind_int64(stmt, column++, i);
        if (rowsPerBranch)
            sqlite3_bind_int64(stmt, column++, i / rowsPerBranch);
        sqlite3_bind_int(stmt, column++, 0);
        sqlite3_bind_text(stmt, column, "filler", 6, SQLITE_STATIC);
        check(db, sqlite3_step(stmt), SQLITE_DONE);
        sqlite3_reset(stmt);
    }
    sqlite3_finalize(stmt);
    check(db, sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr));
}

void generateRaw(const std::string& path)
{
    sqlite3* db = openRaw(path);
    fillRaw(db, "INSERT INTO branches (Bid, Bbalance, Remark) VALUES (?, ?, ?)", scale, 0);
    fillRaw(db, "INSERT INTO tellers (Tid, Bid, Tbalance, Remark) VALUES (?, ?, ?, ?)", scale * 10,
            10);
    fillRaw(db, "INSERT INTO accounts (Aid, Bid, Abalance, Remark) VALUES (?, ?, ?, ?)",
            scale * 100000, 100000);
    sqlite3_close(db);
}

}  // namespace

int main()
{
    const std::string rawPath = "/tmp/zeltrin-scale-raw-" + std::to_string(getpid()) + ".db";
    const std::string layerPath = "/tmp/zeltrin-scale-layer-" + std::to_string(getpid()) + ".db";
    try {
        Timing raw;
        Timing layer;
        auto runRaw = [&] {
            freshFile(rawPath);
            timeRun(raw, [&] { generateRaw(rawPath); });
        };
        auto runLayer = [&] {
            freshFile(layerPath);
            TStringLines log;
            TADOCommunicator communicator(&log, "Provider=SQLite;Data Source=" + layerPath);
            communicator.setScale(scale);
            if (!communicator.connect())
                throw std::runtime_error(communicator.lastError());
            timeRun(layer, [&] {
                if (!communicator.generateData())
                    throw std::runtime_error(communicator.lastError());
            });
            communicator.disconnect();
        };
        for (int i = 0; i < runs; ++i) {
            if (i % 2 == 0) {
                runRaw();
                runLayer();
            } else {
                runLayer();
                runRaw();
            }
        }
        std::printf("generation at scale %u, best of %d runs\n", scale, runs);
        reportRatio("generate", layer, raw, 1.05);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    for (const std::string& path : {rawPath, layerPath}) {
        std::remove(path.c_str());
        std::remove((path + "-journal").c_str());
    }
    return 0;
}
