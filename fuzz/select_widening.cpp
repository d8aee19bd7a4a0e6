// Where the core widens a SELECT by the table's key, SQLite returns the same
// rows as for the original statement: the original's columns, named alike and
// with the same values in the same order, followed by the added key.
#include <sqlite3.h>

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "platform/adodb/SelectColumns.h"

namespace {

int progress = 0;  // progress-handler calls of the statement running

sqlite3* database()
{
    static sqlite3* db = [] {
        sqlite3* handle = nullptr;
        if (sqlite3_open(":memory:", &handle) != SQLITE_OK)
            std::abort();
        const char* schema =
            "CREATE TABLE t(id INTEGER PRIMARY KEY, a INTEGER, b TEXT);"
            "INSERT INTO t VALUES(1, 10, 'x'), (2, NULL, 'y'), (3, 10, NULL), (4, -5, 'x');"
            "CREATE TABLE u(k TEXT, n INTEGER, v REAL, PRIMARY KEY(k, n));"
            "INSERT INTO u VALUES('p', 1, 1.5), ('p', 2, NULL), ('q', 1, 2.5);";
        if (sqlite3_exec(handle, schema, nullptr, nullptr, nullptr) != SQLITE_OK)
            std::abort();
        // Statements that would run long are cut off rather than waited for.
        sqlite3_progress_handler(
            handle, 1000, [](void* steps) { return ++*static_cast<int*>(steps) > 100 ? 1 : 0; },
            &progress);
        return handle;
    }();
    return db;
}

struct Result {
    std::vector<std::string> names;
    std::vector<std::vector<std::string>> rows;  // each value with its type
};

// The rows of text as one read-only statement, or nullopt when SQLite rejects
// or cuts it off.
std::optional<Result> run(const std::string& text)
{
    progress = 0;
    sqlite3_stmt* statement = nullptr;
    const char* tail = nullptr;
    if (sqlite3_prepare_v2(database(), text.c_str(), static_cast<int>(text.size()), &statement,
                           &tail) != SQLITE_OK ||
        statement == nullptr || !sqlite3_stmt_readonly(statement)) {
        sqlite3_finalize(statement);
        return std::nullopt;
    }
    Result result;
    const int count = sqlite3_column_count(statement);
    for (int i = 0; i < count; ++i)
        result.names.emplace_back(sqlite3_column_name(statement, i));
    int rc;
    while ((rc = sqlite3_step(statement)) == SQLITE_ROW && result.rows.size() < 1000) {
        std::vector<std::string> row;
        for (int i = 0; i < count; ++i) {
            const int type = sqlite3_column_type(statement, i);
            const unsigned char* value = sqlite3_column_text(statement, i);
            row.push_back(std::to_string(type) + ":" +
                          (value ? reinterpret_cast<const char*>(value) : ""));
        }
        result.rows.push_back(std::move(row));
    }
    sqlite3_finalize(statement);
    if (rc != SQLITE_DONE && rc != SQLITE_ROW)
        return std::nullopt;
    return result;
}

// Functions whose value changes from one run to the next say nothing about
// the widening.
bool nondeterministic(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text.find("random") != std::string::npos || text.find("now") != std::string::npos ||
           text.find("changes") != std::string::npos;
}

void check(const std::string& text, const std::string& table, const std::vector<std::string>& key)
{
    const std::optional<std::string> widened =
        adodb::addSelectColumns(text, table, key, adodb::SqlDialect::sqlite());
    if (!widened)
        return;
    const std::optional<Result> original = run(text);
    if (!original)
        return;
    const std::optional<Result> wide = run(*widened);
    if (!wide)
        std::abort();  // a statement SQLite ran must stay one it runs
    const std::size_t visible = original->names.size();
    if (wide->names.size() != visible + key.size() || wide->rows.size() != original->rows.size())
        std::abort();
    if (!std::equal(original->names.begin(), original->names.end(), wide->names.begin()))
        std::abort();
    for (std::size_t r = 0; r < original->rows.size(); ++r) {
        if (!std::equal(original->rows[r].begin(), original->rows[r].end(), wide->rows[r].begin()))
            std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    if (text.find('\0') != std::string::npos || nondeterministic(text))
        return 0;
    database();
    check(text, "t", {"\"id\""});
    check(text, "u", {"\"k\"", "\"n\""});
    return 0;
}
