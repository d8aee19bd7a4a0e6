#pragma once

#include <string_view>

#include "platform/sysutils/DatabaseError.h"

namespace adodb {

// The kind of a failure from its SQLSTATE, for the providers whose engines
// report one. Classes as the SQL standard defines them, and the subclasses of
// PostgreSQL that callers retry on, which psqlODBC passes through unchanged.
// An empty or unknown state is Other.
[[nodiscard]] DatabaseErrorKind sqlStateKind(std::string_view sqlState);

// The kind of an sqlite3 result code, primary or extended, for the engines
// that report sqlite3's codes instead of a SQLSTATE: the SQLite provider and
// the SQLite ODBC driver.
[[nodiscard]] DatabaseErrorKind sqliteErrorKind(int code);

}  // namespace adodb
