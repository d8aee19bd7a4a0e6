#include <string>

#include <gtest/gtest.h>

#include "platform/adodb/ServerCursor.h"
#include "platform/adodb/SqlDialect.h"

using adodb::ServerCursor;
using adodb::SqlDialect;

namespace {

// What ends a statement would end the one it is wrapped in, or hide its close.
TEST(ServerCursorText, InnerDropsWhatEndsTheStatement)
{
    struct Case {
        const char* sql;
        const char* inner;
        SqlDialect dialect;
    };
    const Case cases[] = {
        {"SELECT * FROM t", "SELECT * FROM t", SqlDialect::ansi()},
        {"SELECT * FROM t;", "SELECT * FROM t", SqlDialect::ansi()},
        {"SELECT * FROM t ; ;\n", "SELECT * FROM t", SqlDialect::ansi()},
        {"SELECT * FROM t -- all; of them", "SELECT * FROM t", SqlDialect::ansi()},
        {"SELECT * FROM t /* ; */ ;", "SELECT * FROM t", SqlDialect::ansi()},
        {"SELECT ';' FROM t", "SELECT ';' FROM t", SqlDialect::ansi()},
        {"SELECT * FROM \"t;\"", "SELECT * FROM \"t;\"", SqlDialect::ansi()},
        {"SELECT * FROM t # note", "SELECT * FROM t", SqlDialect::mysql()},
        {"SELECT $$;$$", "SELECT $$;$$", SqlDialect::postgresql()},
        {";", ";", SqlDialect::ansi()},
        {"", "", SqlDialect::ansi()},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ServerCursor::inner(c.sql, c.dialect), c.inner) << c.sql;
}

}  // namespace
