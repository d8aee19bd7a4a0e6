#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "platform/adodb/SelectColumns.h"

namespace {

struct Case {
    const char* sql;
    std::optional<std::string> widened;
};

TEST(SelectColumnsTest, AddsKeyColumnsToPlainSelectsOnly)
{
    const Case cases[] = {
        {"SELECT Remark FROM tellers WHERE Tid=1",
         "SELECT Remark, tellers.\"Tid\" FROM tellers WHERE Tid=1"},
        {"select Remark from TELLERS order by Tid;",
         "select Remark, TELLERS.\"Tid\" from TELLERS order by Tid;"},
        {"SELECT t.Remark FROM tellers t", "SELECT t.Remark, t.\"Tid\" FROM tellers t"},
        {"SELECT Remark FROM tellers AS t LIMIT 3",
         "SELECT Remark, t.\"Tid\" FROM tellers AS t LIMIT 3"},
        {"SELECT Remark FROM main.tellers",
         "SELECT Remark, main.tellers.\"Tid\" FROM main.tellers"},
        {"SELECT Remark FROM \"tellers\"", "SELECT Remark, \"tellers\".\"Tid\" FROM \"tellers\""},
        {"SELECT (SELECT MAX(Bid) FROM branches) FROM tellers",
         "SELECT (SELECT MAX(Bid) FROM branches), tellers.\"Tid\" FROM tellers"},
        {"SELECT 'FROM' FROM tellers", "SELECT 'FROM', tellers.\"Tid\" FROM tellers"},
        {"SELECT DISTINCT Remark FROM tellers", std::nullopt},
        {"SELECT Remark FROM tellers GROUP BY Remark", std::nullopt},
        {"SELECT Remark FROM tellers UNION SELECT Remark FROM branches", std::nullopt},
        {"SELECT Remark FROM tellers, branches", std::nullopt},
        {"SELECT Remark FROM tellers JOIN branches USING (Bid)", std::nullopt},
        {"SELECT Remark FROM (SELECT * FROM tellers)", std::nullopt},
        {"SELECT Remark FROM branches", std::nullopt},
        {"WITH x AS (SELECT 1) SELECT Remark FROM tellers", std::nullopt},
        {"SELECT Remark FROM tellers; DELETE FROM tellers", std::nullopt},
        {"UPDATE tellers SET Remark = 1", std::nullopt},
        {"SELECT 1", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sql);
        EXPECT_EQ(adodb::addSelectColumns(c.sql, "tellers", {"\"Tid\""}), c.widened);
    }
}

}  // namespace
