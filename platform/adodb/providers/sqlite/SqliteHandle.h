#pragma once

#include <memory>

#include <sqlite3.h>

namespace adodb {

// The sqlite3 objects, each freed by its own call when its owner goes.
struct SqliteDatabaseDeleter {
    void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
};
struct SqliteStatementDeleter {
    void operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }
};
using SqliteDatabaseHandle = std::unique_ptr<sqlite3, SqliteDatabaseDeleter>;
using SqliteStatementHandle = std::unique_ptr<sqlite3_stmt, SqliteStatementDeleter>;

}  // namespace adodb
