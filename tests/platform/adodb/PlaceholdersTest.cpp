#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/adodb/ADOCommand.h"
#include "platform/adodb/Placeholders.h"

using adodb::TADOCommand;

namespace {

struct Case {
    const char* text;
    const char* driverText;  // with "$n" markers, as libpq spells them
    std::vector<std::string> names;
};

TEST(PlaceholdersTest, MarkersBecomeTheDriversMarkers)
{
    const Case cases[] = {
        {"SELECT 1", "SELECT 1", {}},
        {"VALUES (:a, :b, :c)", "VALUES ($1, $2, $3)", {"a", "b", "c"}},
        {"VALUES (?, ?,?)", "VALUES ($1, $2,$3)", {"", "", ""}},
        {"VALUES (:a, ?, :a)", "VALUES ($1, $2, $3)", {"a", "", "a"}},
        {"x=:Name_2+1", "x=$1+1", {"Name_2"}},
        {"':a ?'", "':a ?'", {}},
        {"'it''s :a' || ?", "'it''s :a' || $1", {""}},
        {"\"col?\" = :v", "\"col?\" = $1", {"v"}},
        {"\"a\"\":b\" = ?", "\"a\"\":b\" = $1", {""}},
        {"x -- :a ?\n= ?", "x -- :a ?\n= $1", {""}},
        {"x /* :a\n? */ = :b", "x /* :a\n? */ = $1", {"b"}},
        {"x::integer = :v", "x::integer = $1", {"v"}},
        {"'unterminated :a", "'unterminated :a", {}},
        {"x = : a", "x = : a", {}},
        {"/* open :a", "/* open :a", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const adodb::MarkedStatement marked =
            adodb::replacePlaceholders(c.text, adodb::SqlDialect::postgresql());
        EXPECT_EQ(marked.driverText, c.driverText);
        EXPECT_EQ(marked.names, c.names);
    }
}

TEST(PlaceholdersTest, CommandTextRebuildsParameters)
{
    TADOCommand command;
    command.SetCommandText("INSERT INTO t VALUES (:a, :b)");
    command.Parameters(1).SetValue("kept?");
    ASSERT_EQ(command.ParameterCount(), 2);
    command.SetCommandText("INSERT INTO t VALUES (?, ?, ?) -- :c");
    ASSERT_EQ(command.ParameterCount(), 3);
    EXPECT_EQ(command.Parameters(0).Name(), "");
    EXPECT_TRUE(command.Parameters(1).Value().isNull());
}

}  // namespace
