// For SQL that SQLite accepts as one statement, the core's scanner finds the
// parameter markers SQLite finds: after it puts "?" in place of each, SQLite
// still accepts the text and counts exactly one parameter per marker found.
#include <sqlite3.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/adodb/Placeholders.h"

namespace {

sqlite3* database()
{
    static sqlite3* db = [] {
        sqlite3* handle = nullptr;
        if (sqlite3_open(":memory:", &handle) != SQLITE_OK)
            std::abort();
        sqlite3_exec(handle, "CREATE TABLE t(id INTEGER PRIMARY KEY, a, b TEXT)", nullptr, nullptr,
                     nullptr);
        return handle;
    }();
    return db;
}

// The parameter count of text prepared as exactly one statement, or -1 when
// SQLite rejects it or it holds more than one.
int parameterCount(const std::string& text)
{
    sqlite3_stmt* statement = nullptr;
    const char* tail = nullptr;
    const int rc = sqlite3_prepare_v2(database(), text.c_str(), static_cast<int>(text.size()),
                                      &statement, &tail);
    if (rc != SQLITE_OK || statement == nullptr) {
        sqlite3_finalize(statement);
        return -1;
    }
    const int count = sqlite3_bind_parameter_count(statement);
    sqlite3_finalize(statement);
    // What follows the statement must be blanks, comments or ";" only.
    sqlite3_stmt* rest = nullptr;
    const char* end = text.c_str() + text.size();
    while (tail != nullptr && tail < end) {
        const char* before = tail;
        if (sqlite3_prepare_v2(database(), tail, static_cast<int>(end - tail), &rest, &tail) !=
            SQLITE_OK)
            return -1;
        if (rest != nullptr) {
            sqlite3_finalize(rest);
            return -1;
        }
        if (tail == nullptr || tail == before)
            break;
    }
    return count;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    if (text.find('\0') != std::string::npos)
        return 0;
    const int original = parameterCount(text);
    if (original < 0)
        return 0;
    const adodb::MarkedStatement marked =
        adodb::replacePlaceholders(text, adodb::SqlDialect::sqlite());
    const int found = static_cast<int>(marked.names.size());
    if (parameterCount(marked.driverText) != found)
        std::abort();
    return 0;
}
