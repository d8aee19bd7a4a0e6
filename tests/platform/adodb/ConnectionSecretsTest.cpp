#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/adodb/ConnectionSecrets.h"
#include "platform/adodb/ConnectionString.h"
#include "platform/sysutils/Exception.h"

using adodb::appendPassword;
using adodb::ConnectionString;
using adodb::displayForm;
using adodb::holdsPassword;
using adodb::isSecretName;
using adodb::secretValues;
using adodb::splitSecrets;
using adodb::TSecretSplit;

namespace {

struct Shown {
    std::string text;
    std::string shown;
};

class DisplayForm : public testing::TestWithParam<Shown> {};

TEST_P(DisplayForm, MasksEverySecretAndNothingElse)
{
    EXPECT_EQ(displayForm(GetParam().text), GetParam().shown);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, DisplayForm,
    testing::Values(
        Shown{"", ""}, Shown{"Provider=SQLite", "Provider=SQLite"},
        Shown{"Provider=PostgreSQL;Password=", "Provider=PostgreSQL;Password="},
        Shown{"A=1;Password=abc;B=2", "A=1;Password=********;B=2"},
        Shown{"A=1; pAssWord = \"a;b\" ;B=2", "A=1; pAssWord = ******** ;B=2"},
        Shown{"Password='x''y'", "Password=********"},
        Shown{"Password=a;Password=b", "Password=********;Password=********"},
        Shown{"Extended Properties='Password=x;PWD=y'",
              "Extended Properties=\"Password=********;PWD=********\""},
        Shown{"A=1;Password=\"abc;B=2", "A=1;Password=********"},
        Shown{"A=\"x;Password=abc", "A=\"x;Password=********"},
        Shown{"A=\"unterminated", "A=\"unterminated"}, Shown{"passwordabc", "********"},
        Shown{"Provider=ODBC;DSN=pg;UID=u;PWD=s3cret", "Provider=ODBC;DSN=pg;UID=u;PWD=********"},
        Shown{"sslpassword=k;sslmode=require", "sslpassword=********;sslmode=require"},
        Shown{"Jet OLEDB:Database Password=x", "Jet OLEDB:Database Password=********"},
        Shown{"oauth_client_secret=x;A=1", "oauth_client_secret=********;A=1"},
        Shown{"A=1;pwd=\"x", "A=1;pwd=********"},
        Shown{"Extended Properties='DSN=x;PWD={a;b};UID=u'",
              "Extended Properties=\"DSN=x;PWD=********;UID=u\""},
        Shown{"Extended Properties=\"DSN=x;PWD={unclosed\";A=1",
              "Extended Properties=\"DSN=x;PWD=********\";A=1"},
        Shown{"Extended Properties=\"DSN=x;PWD=\"", "Extended Properties=\"DSN=x;PWD=\""},
        Shown{"Data Source='PWD=x'", "Data Source=********"},
        Shown{"Driver={PostgreSQL Unicode};pqopt={password=k sslmode=require};UID=u",
              "Driver={PostgreSQL Unicode};pqopt=********;UID=u"},
        Shown{"Extended Properties='DSN=x;pqopt={sslmode=require password = k}'",
              "Extended Properties=\"DSN=x;pqopt=********\""},
        Shown{"Pasword=k;A=1", "Pasword=********;A=1"},
        Shown{"A=1;pasword=\"k", "A=1;pasword=********"}));

struct Split {
    std::string text;
    std::string stored;
    std::string password;  // empty: none kept apart
    bool whole = false;    // a secret other than Password was cut: the string is kept whole
};

class SplitSecrets : public testing::TestWithParam<Split> {};

TEST_P(SplitSecrets, CutsEverySecretWithItsSeparator)
{
    const TSecretSplit split = splitSecrets(GetParam().text);
    EXPECT_EQ(split.stored, GetParam().stored);
    EXPECT_EQ(split.password.value_or(""), GetParam().password);
    EXPECT_EQ(split.password.has_value(), !GetParam().password.empty());
    EXPECT_EQ(split.cut && !split.onlyPassword, GetParam().whole);
    EXPECT_EQ(split.cut, split.stored != GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, SplitSecrets,
    testing::Values(
        Split{"Provider=SQLite", "Provider=SQLite", ""},
        Split{"Provider=X;Password=", "Provider=X;Password=", ""},
        Split{"Provider=X;Password=p", "Provider=X", "p"},
        Split{"Provider=X;Password=p;", "Provider=X;", "p"},
        Split{"Password=p;Provider=X", "Provider=X", "p"},
        Split{"A=1;Password=\"p;q\";B=2", "A=1;B=2", "p;q"},
        Split{"A=1; Password = p ", "A=1", "p"}, Split{"A=1;Password=p;password=q", "A=1", "q"},
        Split{"A=1;Password=p;Password=", "A=1", ""}, Split{"A='Password=p';B=2", "B=2", "", true},
        Split{"Password=p", "", "p"},
        Split{"Provider=ODBC;Driver={PostgreSQL Unicode};pqopt={password=k sslmode=require}",
              "Provider=ODBC;Driver={PostgreSQL Unicode}", "", true},
        Split{"Provider=X;Pasword=k;Password=p", "Provider=X", "", true},
        Split{"Extended Properties='DSN=x;pqopt={password=k}';A=1", "Extended Properties=DSN=x;A=1",
              "", true},
        Split{"Provider=ODBC;DSN=pg;UID=u;PWD=s", "Provider=ODBC;DSN=pg;UID=u", "", true},
        Split{"Password=p;sslpassword=k;sslmode=require", "sslmode=require", "", true},
        Split{"PWD=;A=1", "PWD=;A=1", ""},
        Split{"Provider=ODBC;Extended Properties=\"DSN=x;PWD={a;b};UID=u\"",
              "Provider=ODBC;Extended Properties=\"DSN=x;UID=u\"", "", true},
        Split{"Extended Properties='DSN=x;PWD=s';A=1", "Extended Properties=DSN=x;A=1", "", true},
        Split{"Extended Properties='DSN=x;PWD='", "Extended Properties='DSN=x;PWD='", ""}));

TEST(SplitSecrets, RefusesMalformedText)
{
    EXPECT_THROW(splitSecrets("A=1;Password=\"p"), Exception);
    EXPECT_THROW(splitSecrets("Extended Properties='PWD={p'"), Exception);
    EXPECT_THROW(holdsPassword("Password"), Exception);
}

TEST(SecretNames, PasswordsPwdAndSecretsOnly)
{
    for (const char* name :
         {"Password", "PASSWORD", "pwd", "sslpassword", "Jet OLEDB:Database Password",
          "oauth_client_secret", "Pasword", "passwd", "Pass_word", "Passwort", "Passowrd"})
        EXPECT_TRUE(isSecretName(name)) << name;
    for (const char* name :
         {"User ID", "UID", "passfile", "sslkey", "Provider", "Data Source", "pwdx"})
        EXPECT_FALSE(isSecretName(name)) << name;
}

TEST(SecretValues, EveryValueThatAMessageMustNotQuote)
{
    EXPECT_EQ(secretValues(
                  "Password=a;PWD=b;User ID=c;Extended Properties='UID=d;PWD={e;f}';sslpassword="),
              (std::vector<std::string>{"a", "b", "e;f"}));
    EXPECT_EQ(secretValues("Password=\"unterminated"), std::vector<std::string>{});
}

// Wherever a secret stands and however the text around it is written, neither
// the display form nor the stored form holds any of it.
TEST(Secrets, ACanaryNeverShowsNorStays)
{
    const std::string canary = "C4nary";
    const std::vector<std::string> texts = {
        "Password=" + canary,
        "Provider=ODBC;DSN=pg;UID=u;PWD=" + canary,
        "Provider=PostgreSQL;sslpassword=\"" + canary + ";x\";sslmode=require",
        "Provider=ODBC;Extended Properties=\"DSN=x;PWD={" + canary + "}}x}\"",
        "Provider=ODBC;Extended Properties='DSN=x;pwd=" + canary + "';User ID=u",
        "Provider=ODBC;Extended Properties=\"DSN=x;PWD={" + canary,
        "Provider=ODBC;PWD=\"" + canary,
        "Provider=ODBC;PWD=" + canary + ";Password=p",
        "Provider=ODBC;Driver={PostgreSQL Unicode};pqopt={password=" + canary + "}",
        "Provider=ODBC;Extended Properties=\"Driver={x};pqopt={sslmode=allow password='" + canary +
            "'}\"",
        "Provider=PostgreSQL;Pasword=" + canary,
    };
    for (const std::string& text : texts) {
        SCOPED_TRACE(text);
        EXPECT_EQ(displayForm(text).find(canary), std::string::npos) << displayForm(text);
        try {
            EXPECT_EQ(splitSecrets(text).stored.find(canary), std::string::npos);
        } catch (const Exception& e) {
            EXPECT_EQ(e.Message().find(canary), std::string::npos);
        }
    }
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
