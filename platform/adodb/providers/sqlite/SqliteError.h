#pragma once

#include <string_view>

#include "platform/sysutils/DatabaseError.h"

struct sqlite3;

namespace adodb {

// The failure code that a call on db reported, of the kind sqliteErrorKind
// gives it, with the text sqlite3 holds for it; db is null when no connection
// could be made, and code's own text is used. The extended code is the native
// code; sqlite3 has no SQLSTATE.
[[nodiscard]] EDatabaseError sqliteError(std::string_view context, sqlite3* db, int code);

}  // namespace adodb
