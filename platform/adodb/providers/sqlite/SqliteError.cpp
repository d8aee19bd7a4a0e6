#include "platform/adodb/providers/sqlite/SqliteError.h"

#include <sqlite3.h>

namespace adodb {

namespace {

// Without a connection (it could not be made) only the code's own text is known.
std::string describe(const std::string& context, sqlite3* db, int code)
{
    std::string text = context;
    text += ": ";
    text += db != nullptr ? sqlite3_errmsg(db) : sqlite3_errstr(code);
    text += " (SQLite error ";
    text += std::to_string(code);
    text += ')';
    return text;
}

}  // namespace

SqliteError::SqliteError(const std::string& context, sqlite3* db, int code)
    : Exception(describe(context, db, code)), extendedCode_(code)
{
}

}  // namespace adodb
