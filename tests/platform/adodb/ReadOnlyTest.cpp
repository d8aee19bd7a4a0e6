#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "platform/adodb/ADOCommand.h"
#include "platform/adodb/ADOConnection.h"
#include "platform/adodb/ConnectionString.h"
#include "platform/sysutils/Exception.h"
#include "tests/support/TestProviders.h"

using adodb::ConnectionString;
using adodb::TADOCommand;
using adodb::TADOConnection;

using testing::HasSubstr;
using zeltrin::test::ProviderTest;
using zeltrin::test::TestDataSource;

namespace {

class ReadOnlyTest : public ProviderTest {};

// A data source that refuses changes, and the words of its refusal.
struct ReadOnlySource {
    std::string name;
    std::string connectionString;
    std::string refusal;
};

std::string withProperty(const std::string& text, const std::string& name, const std::string& value)
{
    ConnectionString properties = ConnectionString::parse(text);
    properties.set(name, value);
    return properties.toString();
}

// The read-only sources of every provider the environment names. The SQLite
// one is the file of the given writable string, opened with Mode=ReadOnly.
std::vector<ReadOnlySource> readOnlySources(const std::string& sqlite)
{
    std::vector<ReadOnlySource> sources = {
        {"SQLite Mode=ReadOnly", withProperty(sqlite, "Mode", "ReadOnly"), "readonly database"}};
    if (const char* text = std::getenv("ZELTRIN_TEST_POSTGRESQL"))
        sources.push_back({"PostgreSQL default_transaction_read_only",
                           withProperty(text, "options", "-c default_transaction_read_only=on"),
                           "read-only transaction"});
    // The standby is asked for like a provider: named, it must answer.
    if (const char* text = std::getenv("ZELTRIN_TEST_POSTGRESQL_STANDBY"))
        sources.push_back({"PostgreSQL hot standby", text, "read-only transaction"});
    if (const char* text = std::getenv("ZELTRIN_TEST_ODBC_POSTGRESQL"))
        sources.push_back({"psqlODBC ReadOnly=1", withProperty(text, "ReadOnly", "1"),
                           "only select statements are allowed"});
    return sources;
}

}  // namespace

TEST_P(ReadOnlyTest, AWritableDataSourceIsNotReadOnly)
{
    EXPECT_FALSE(connection.IsReadOnly());
}

INSTANTIATE_TEST_SUITE_P(Providers, ReadOnlyTest, testing::ValuesIn(zeltrin::test::testProviders()),
                         zeltrin::test::providerName);

TEST(ReadOnlySources, EachSaysItIsReadOnlyAndRefusesAChange)
{
    const TestDataSource sqlite(zeltrin::test::testProviders().front());
    for (const ReadOnlySource& source : readOnlySources(sqlite.connectionString())) {
        SCOPED_TRACE(source.name);
        TADOConnection connection;
        connection.SetConnectionString(source.connectionString);
        connection.SetLoginPrompt(false);
        connection.Open();
        EXPECT_TRUE(connection.IsReadOnly());
        TADOCommand command;
        command.SetConnection(&connection);
        command.SetCommandText("CREATE TABLE zeltrin_read_only_probe (a INTEGER)");
        try {
            command.Execute();
            ADD_FAILURE() << "the change was made";
        } catch (const Exception& e) {
            EXPECT_THAT(e.Message(), HasSubstr(source.refusal));
        }
    }
}

TEST(ReadOnlySources, AnUnconnectedConnectionCannotTell)
{
    TADOConnection connection;
    EXPECT_THROW(connection.IsReadOnly(), Exception);
}

// sqlite3 opens a file its user may not write read-only. Nothing is
// write-protected for root, so as root the check runs as the unprivileged user
// "nobody" in a child process.
TEST(ReadOnlySources, AnSQLiteFileTheUserCannotWriteIsReadOnly)
{
    const TestDataSource sqlite(zeltrin::test::testProviders().front());
    const std::string file = *ConnectionString::parse(sqlite.connectionString()).get("Data Source");
    ASSERT_EQ(chmod(file.c_str(), 0444), 0);

    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0))
            _exit(3);
        try {
            TADOConnection connection;
            connection.SetConnectionString(sqlite.connectionString());
            connection.Open();
            _exit(connection.IsReadOnly() ? 0 : 1);
        } catch (const Exception&) {
            _exit(2);
        }
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1: writable, 2: not opened, 3: no user to run as";
}
