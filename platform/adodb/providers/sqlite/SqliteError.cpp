/*
 * Builds the exception from code and any message db holds, so call it before another sqlite3 call
 * replaces that message.
 */
#include "platform/adodb/providers/sqlite/SqliteError.h"

#include <sqlite3.h>

#include "platform/adodb/driver/SqlState.h"

namespace adodb {

EDatabaseError sqliteError(std::string_view context, sqlite3* db, int code)
{
    return EDatabaseError(sqliteErrorKind(code), context,
                          db != nullptr ? sqlite3_errmsg(db) : sqlite3_errstr(code), {}, code);
}

}  // namespace adodb
