#include <gtest/gtest.h>

#include <string>

#include "platform/adodb/ConnectionString.h"
#include "platform/sysutils/Exception.h"
#include "ui/PasswordProperty.h"

namespace {

struct Shown {
    std::string text;
    std::string shown;
};

class DisplayForm : public testing::TestWithParam<Shown> {};

TEST_P(DisplayForm, MasksEveryTopLevelPasswordAndNothingElse)
{
    EXPECT_EQ(displayForm(GetParam().text), GetParam().shown);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, DisplayForm,
    testing::Values(Shown{"", ""}, Shown{"Provider=SQLite", "Provider=SQLite"},
                    Shown{"Provider=PostgreSQL;Password=", "Provider=PostgreSQL;Password="},
                    Shown{"A=1;Password=abc;B=2", "A=1;Password=********;B=2"},
                    Shown{"A=1; pAssWord = \"a;b\" ;B=2", "A=1; pAssWord = ******** ;B=2"},
                    Shown{"Password='x''y'", "Password=********"},
                    Shown{"Password=a;Password=b", "Password=********;Password=********"},
                    Shown{"Extended Properties='Password=x;PWD=y'", "Extended Properties='Password=x;PWD=y'"},
                    Shown{"A=1;Password=\"abc;B=2", "A=1;Password=********"},
                    Shown{"A=\"x;Password=abc", "A=\"x;Password=********"},
                    Shown{"A=\"unterminated", "A=\"unterminated"},
                    Shown{"passwordabc", "********"}));

struct Split {
    std::string text;
    std::string stored;
    std::string password;  // empty: none kept apart
};

class SplitPassword : public testing::TestWithParam<Split> {};

TEST_P(SplitPassword, CutsThePropertyWithItsSeparator)
{
    const TPasswordSplit split = splitPassword(GetParam().text);
    EXPECT_EQ(split.stored, GetParam().stored);
    EXPECT_EQ(split.password.value_or(""), GetParam().password);
    EXPECT_EQ(split.password.has_value(), !GetParam().password.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Texts, SplitPassword,
    testing::Values(Split{"Provider=SQLite", "Provider=SQLite", ""},
                    Split{"Provider=X;Password=", "Provider=X;Password=", ""},
                    Split{"Provider=X;Password=p", "Provider=X", "p"},
                    Split{"Provider=X;Password=p;", "Provider=X;", "p"},
                    Split{"Password=p;Provider=X", "Provider=X", "p"},
                    Split{"A=1;Password=\"p;q\";B=2", "A=1;B=2", "p;q"},
                    Split{"A=1; Password = p ", "A=1", "p"},
                    Split{"A=1;Password=p;password=q", "A=1", "q"},
                    Split{"A=1;Password=p;Password=", "A=1", ""},
                    Split{"A='Password=p';B=2", "A='Password=p';B=2", ""},
                    Split{"Password=p", "", "p"}));

TEST(SplitPassword, RefusesMalformedText)
{
    EXPECT_THROW(splitPassword("A=1;Password=\"p"), Exception);
    EXPECT_THROW(holdsPassword("Password"), Exception);
}

TEST(HoldsPassword, OnlyANonEmptyTopLevelValueCounts)
{
    EXPECT_TRUE(holdsPassword("A=1;PASSWORD=x"));
    EXPECT_FALSE(holdsPassword("A=1;Password="));
    EXPECT_FALSE(holdsPassword("A='Password=x'"));
    EXPECT_FALSE(holdsPassword(""));
}

TEST(AppendPassword, ReadsBackAsTheSameValue)
{
    for (const std::string password :
         {"plain", "a;b", "say \"hi\"", "it's", " lead", "trail ", "\tx", "x\n", "=;=", "ěščř"}) {
        for (const std::string text : {"", "Provider=SQLite", "Provider=SQLite;"}) {
            const std::string joined = appendPassword(text, password);
            EXPECT_EQ(ConnectionString::parse(joined).get("Password").value_or("<none>"), password)
                << joined;
            EXPECT_EQ(joined.rfind(text, 0), 0u);
        }
    }
    EXPECT_EQ(appendPassword("Provider=SQLite", "x"), "Provider=SQLite;Password=x");
    EXPECT_EQ(appendPassword("", "a;b"), "Password=\"a;b\"");
}

}  // namespace
