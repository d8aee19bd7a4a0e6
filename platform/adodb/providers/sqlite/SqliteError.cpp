#include "platform/adodb/providers/sqlite/SqliteError.h"

#include <sqlite3.h>

namespace adodb {

DatabaseErrorKind sqliteErrorKind(int code)
{
    // A stale snapshot in WAL mode: the transaction read data another
    // connection has changed since, and only running it again can help.
    if (code == SQLITE_BUSY_SNAPSHOT)
        return DatabaseErrorKind::Serialization;
    switch (code & 0xff) {
    // What sqlite3 answers for a statement it cannot compile: bad syntax, an
    // unknown table, column or function.
    case SQLITE_ERROR:
        return DatabaseErrorKind::Syntax;
    case SQLITE_CONSTRAINT:
        return DatabaseErrorKind::Constraint;
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        return DatabaseErrorKind::Busy;
    case SQLITE_READONLY:
        return DatabaseErrorKind::ReadOnly;
    case SQLITE_CANTOPEN:
    case SQLITE_NOTADB:
        return DatabaseErrorKind::Connection;
    default:
        return DatabaseErrorKind::Other;
    }
}

EDatabaseError sqliteError(std::string_view context, sqlite3* db, int code)
{
    return EDatabaseError(sqliteErrorKind(code), context,
                          db != nullptr ? sqlite3_errmsg(db) : sqlite3_errstr(code), {}, code);
}

}  // namespace adodb
