#include "platform/adodb/driver/SqlState.h"

#include <sqlite3.h>

namespace adodb {

DatabaseErrorKind sqlStateKind(std::string_view sqlState)
{
    using Kind = DatabaseErrorKind;
    // Single states first: some stand apart from the rest of their class.
    struct State {
        std::string_view state;
        Kind kind;
    };
    static constexpr State states[] = {
        {"40001", Kind::Serialization},  // serialization failure
        {"40002", Kind::Constraint},     // integrity constraint violation at commit
        {"40P01", Kind::Serialization},  // PostgreSQL: deadlock detected
        {"25006", Kind::ReadOnly},       // read-only SQL transaction
        {"55P03", Kind::Busy},           // PostgreSQL: lock not available (NOWAIT, lock_timeout)
        {"57P01", Kind::Connection},     // PostgreSQL: the server is shutting down
        {"57P02", Kind::Connection},     // PostgreSQL: the server crashed
        {"57P03", Kind::Connection},     // PostgreSQL: the server does not take connections yet
    };
    for (const State& s : states) {
        if (sqlState == s.state)
            return s.kind;
    }
    static constexpr State classes[] = {
        {"08", Kind::Connection},  // connection exception
        {"28", Kind::Connection},  // login refused: wrong user or password
        {"23", Kind::Constraint},  // integrity constraint violation
        {"42", Kind::Syntax},      // syntax error or access rule violation
    };
    if (sqlState.size() == 5) {
        for (const State& c : classes) {
            if (sqlState.substr(0, 2) == c.state)
                return c.kind;
        }
    }
    return Kind::Other;
}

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

}  // namespace adodb
