#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "platform/adodb/ConnectionString.h"
#include "platform/adodb/providers/odbc/OdbcConnectionString.h"
#include "platform/sysutils/Exception.h"

namespace {

using adodb::odbcConnectionString;
using Pairs = std::vector<std::pair<std::string, std::string>>;

// Splits an ODBC connection string the way the ODBC grammar reads it: a value
// that starts with "{" runs to the "}" that is not doubled.
Pairs parseOdbc(const std::string& text)
{
    Pairs pairs;
    std::size_t i = 0;
    while (i < text.size()) {
        if (text[i] == ';') {
            ++i;
            continue;
        }
        const std::size_t equals = text.find('=', i);
        if (equals == std::string::npos)
            throw std::runtime_error("no '=' after " + text.substr(i));
        std::string key = text.substr(i, equals - i);
        std::string value;
        i = equals + 1;
        if (i < text.size() && text[i] == '{') {
            for (++i;; ++i) {
                if (i >= text.size())
                    throw std::runtime_error("unclosed brace");
                if (text[i] == '}') {
                    if (i + 1 < text.size() && text[i + 1] == '}') {
                        value += '}';
                        ++i;
                        continue;
                    }
                    ++i;
                    break;
                }
                value += text[i];
            }
            if (i < text.size() && text[i] != ';')
                throw std::runtime_error("text after a closing brace");
        } else {
            const std::size_t end = std::min(text.find(';', i), text.size());
            value = text.substr(i, end - i);
            i = end;
        }
        pairs.emplace_back(std::move(key), std::move(value));
    }
    return pairs;
}

std::string build(const ConnectionString& properties)
{
    return odbcConnectionString(properties);
}

TEST(OdbcConnectionString, NoValueCanAddAKeyword)
{
    const std::vector<std::string> passwords = {
        "plain",
        "a;b",
        ";UID=sa",
        "x;UID=sa;PWD=y",
        "}",
        "a}b",
        "x};UID=sa;PWD={y",
        "{",
        "{a",
        "a{b}c",
        "}}",
        "{}}",
        "{a}b}",
        "{x};UID=sa",
        "=;=",
    };
    for (const auto& password : passwords) {
        SCOPED_TRACE(password);
        ConnectionString properties;
        properties.set("Provider", "ODBC");
        properties.set("Driver", "SQLite3");
        properties.set("User ID", "zeltrin");
        properties.set("Password", password);
        const Pairs pairs = parseOdbc(build(properties));
        ASSERT_EQ(pairs.size(), 3u);
        EXPECT_EQ(pairs[0], (std::pair<std::string, std::string>{"Driver", "SQLite3"}));
        EXPECT_EQ(pairs[1], (std::pair<std::string, std::string>{"UID", "zeltrin"}));
        EXPECT_EQ(pairs[2].first, "PWD");
        EXPECT_EQ(pairs[2].second, password);
    }
}

TEST(OdbcConnectionString, ValueGivenInBracesIsTakenAsItStands)
{
    const struct {
        const char* value;
        const char* meant;
    } cases[] = {
        {"{PostgreSQL Unicode}", "PostgreSQL Unicode"},
        {"{a;b}", "a;b"},
        {"{a}}b}", "a}b"},
        {"{}", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        ConnectionString properties;
        properties.set("Driver", c.value);
        const Pairs pairs = parseOdbc(build(properties));
        ASSERT_EQ(pairs.size(), 1u);
        EXPECT_EQ(pairs[0].second, c.meant);
    }
}

TEST(OdbcConnectionString, KeywordsAndExtendedProperties)
{
    const auto properties = ConnectionString::parse(
        "Provider=ODBC;Extended Properties=\"DSN=tests;Opt={a;b}\";User ID=u;Password=p;"
        "Port=5432");
    EXPECT_EQ(parseOdbc(build(properties)),
              (Pairs{{"UID", "u"}, {"PWD", "p"}, {"Port", "5432"}, {"DSN", "tests"}, {"Opt", "a;b"}}));
}

TEST(OdbcConnectionString, RefusesWhatCouldSpillIntoOtherKeywords)
{
    for (const char* text : {"Provider=ODBC;Extended Properties=\"DSN=x;Opt={a\";Password=p",
                             "Provider=ODBC;Extended Properties=\"DSN={x}};Opt=a\";Password=p",
                             "Provider=ODBC;Bad{Key=1", "Provider=ODBC;Key(1)=1",
                             "Provider=ODBC;A@b=1"}) {
        SCOPED_TRACE(text);
        ConnectionString properties = ConnectionString::parse(text);
        EXPECT_THROW(build(properties), Exception);
    }
    ConnectionString cut;
    cut.set("Driver", "SQLite3");
    cut.set("Password", std::string("a\0;UID=sa", 9));
    EXPECT_THROW(build(cut), Exception);
}

}  // namespace
