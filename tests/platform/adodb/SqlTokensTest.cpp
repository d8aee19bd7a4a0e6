#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/adodb/Placeholders.h"
#include "platform/adodb/SelectColumns.h"
#include "platform/adodb/SqlTokens.h"

namespace {

struct Case {
    const char* dialectName;
    adodb::SqlDialect dialect;
    const char* text;
    const char* driverText;
    std::vector<std::string> names;
};

// Nothing inside a literal, a quoted name or a comment is a marker, as each
// engine spells them.
TEST(SqlTokensTest, MarkersFollowTheDialect)
{
    const adodb::SqlDialect pg = adodb::SqlDialect::postgresql();
    const adodb::SqlDialect my = adodb::SqlDialect::mysql();
    const adodb::SqlDialect lite = adodb::SqlDialect::sqlite();
    const adodb::SqlDialect ansi = adodb::SqlDialect::ansi();
    const Case cases[] = {
        {"pg", pg, "SELECT $$ :a ? $$, ?", "SELECT $$ :a ? $$, $1", {""}},
        {"pg",
         pg,
         "SELECT $tag$ it's :a $$ ? $tag$ || :b",
         "SELECT $tag$ it's :a $$ ? $tag$ || $1",
         {"b"}},
        {"pg", pg, "SELECT E'\\' :a ?' || :b", "SELECT E'\\' :a ?' || $1", {"b"}},
        {"pg", pg, "SELECT '\\' || :b", "SELECT '\\' || $1", {"b"}},
        {"pg", pg, "SELECT /* a /* :b */ ? */ :c", "SELECT /* a /* :b */ ? */ $1", {"c"}},
        {"pg", pg, "SELECT $2, ?", "SELECT $1, $2", {"", ""}},
        {"pg", pg, "SELECT a$b, x::int = :v", "SELECT a$b, x::int = $1", {"v"}},
        {"mysql",
         my,
         "SELECT `a?b`, 'it\\'s ?', \"q :a\" , ?",
         "SELECT `a?b`, 'it\\'s ?', \"q :a\" , ?",
         {""}},
        {"mysql", my, "SELECT 1 # :a ?\n, :b", "SELECT 1 # :a ?\n, ?", {"b"}},
        {"mysql", my, "SELECT 1--?\n", "SELECT 1--?\n", {""}},
        {"mysql", my, "SELECT 1 -- ?\n", "SELECT 1 -- ?\n", {}},
        {"sqlite",
         lite,
         "SELECT [a ?], `b :c`, @d, $e, ?5, :f",
         "SELECT [a ?], `b :c`, ?, ?, ?, ?",
         {"d", "e", "", "f"}},
        {"sqlite",
         lite,
         "SELECT @1, :2x, $$3, #a, ?1",
         "SELECT ?, ?, ?, ?, ?",
         {"1", "2x", "$3", "a", ""}},
        {"sqlite",
         lite,
         "SELECT :v::::w, $a(1), @b::c, :::d",
         "SELECT ?, ?, ?, ?",
         {"v::::w", "a(1)", "b::c", "::d"}},
        {"sqlite", lite, "SELECT 1 /* a /*/, :b", "SELECT 1 /* a /*/, ?", {"b"}},
        {"pg", pg, "SELECT a[1:2] = :v", "SELECT a[1:2] = $1", {"v"}},
        {"pg", pg, "SELECT 1 t:v, ?5", "SELECT 1 t $1, $2 5", {"v", ""}},
        {"ansi",
         ansi,
         "SELECT 'a''?' || \"b\"\":c\" || ?",
         "SELECT 'a''?' || \"b\"\":c\" || ?",
         {""}},
        {"ansi", ansi, "SELECT 1.5e-3 - ?", "SELECT 1.5e-3 - ?", {""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.dialectName) + ": " + c.text);
        const adodb::MarkedStatement marked = adodb::replacePlaceholders(c.text, c.dialect);
        EXPECT_EQ(marked.driverText, c.driverText);
        EXPECT_EQ(marked.names, c.names);
    }
}

TEST(SqlTokensTest, QuotedNamesLoseTheirQuotes)
{
    const adodb::SqlDialect lite = adodb::SqlDialect::sqlite();
    for (const auto& [text, name] : std::vector<std::pair<std::string, std::string>>{
             {"\"a\"\"b\"", "a\"b"}, {"`a``b`", "a`b"}, {"[a b]", "a b"}, {"plain", "plain"}}) {
        const std::vector<adodb::SqlToken> tokens = adodb::tokenizeSql(text, lite);
        ASSERT_EQ(tokens.size(), 1u) << text;
        EXPECT_EQ(adodb::unquotedName(text, tokens[0]), name);
    }
}

// Where the engine reports no origins, only bare columns of one table under
// their own names are taken as proven.
TEST(SqlTokensTest, SelectListProvesBareColumnsOnly)
{
    struct ListCase {
        const char* sql;
        bool plain;
        std::vector<std::string> columns;
        bool all;
    };
    const ListCase cases[] = {
        {"SELECT Tid, t.Remark, \"Bid\" FROM tellers t", true, {"Tid", "Remark", "Bid"}, false},
        {"SELECT Tid, Remark AS Bid, Tid + 1, x.Remark FROM tellers",
         true,
         {"Tid", "", "", ""},
         false},
        {"SELECT * FROM main.tellers WHERE Tid = 1", true, {}, true},
        {"SELECT *, Tid FROM tellers", true, {"", "Tid"}, false},
        {"SELECT Tid FROM tellers a JOIN tellers b ON 1", false, {}, false},
        {"SELECT Tid FROM tellers UNION SELECT Bid FROM branches", false, {}, false},
        {"SELECT Tid FROM (SELECT Tid FROM tellers)", false, {}, false},
    };
    for (const ListCase& c : cases) {
        SCOPED_TRACE(c.sql);
        const auto select = adodb::parsePlainSelect(c.sql, adodb::SqlDialect::sqlite());
        ASSERT_EQ(select.has_value(), c.plain);
        if (!select)
            continue;
        EXPECT_EQ(select->columns, c.columns);
        EXPECT_EQ(select->allColumns, c.all);
    }
    const auto select = adodb::parsePlainSelect("SELECT Tid, Remark AS Bid FROM main.tellers",
                                                adodb::SqlDialect::sqlite());
    ASSERT_TRUE(select.has_value());
    EXPECT_EQ(select->table, (adodb::TableName{"", "main", "tellers"}));
    const std::vector<adodb::ColumnOrigin> proven =
        adodb::provenOrigins({{"Tid", {}, {}}, {"Bid", {}, {}}}, *select);
    EXPECT_EQ(proven[0].baseColumn, "Tid");
    EXPECT_EQ(proven[0].table, select->table);
    EXPECT_EQ(proven[1].baseColumn, "");  // the label is not a column
}

}  // namespace
