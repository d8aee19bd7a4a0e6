#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/adodb/ADOConnection.h"
#include "platform/adodb/ADODataSet.h"
#include "platform/adodb/ConnectionSecrets.h"
#include "platform/adodb/ConnectionString.h"
#include "platform/sysutils/Exception.h"
#include "tests/support/TestProviders.h"

#include <libpq-fe.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using adodb::ConnectionString;
using adodb::isSecretName;
using adodb::TADOConnection;
using adodb::TADODataSet;

namespace {

using zeltrin::test::openError;

constexpr const char* wrongPassword = "Wr0ng-Secret-4711";

// The test server's connection string, with some properties replaced.
class PostgresqlConnectTest : public testing::Test {
protected:
    void SetUp() override
    {
        const char* text = std::getenv("ZELTRIN_TEST_POSTGRESQL");
        if (text == nullptr || *text == '\0')
            GTEST_SKIP() << "ZELTRIN_TEST_POSTGRESQL names no PostgreSQL server";
        base_ = ConnectionString::parse(text);
        password_ = base_.get("Password").value_or("");
    }

    std::string with(const std::vector<std::pair<const char*, std::string>>& changes) const
    {
        ConnectionString text = base_;
        for (const auto& [name, value] : changes)
            text.set(name, value);
        return text.toString();
    }

    ConnectionString base_;
    std::string password_;
};

// A loopback port that nobody listens on.
int closedPort()
{
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    bind(fd, reinterpret_cast<sockaddr*>(&address), size);
    getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size);
    close(fd);
    return ntohs(address.sin_port);
}

TEST_F(PostgresqlConnectTest, TheTestServerIsReachable)
{
    TADOConnection connection;
    connection.SetConnectionString(base_.toString());
    connection.SetLoginPrompt(false);
    connection.Open();
    EXPECT_TRUE(connection.Connected());
}

struct BadInput {
    const char* name;
    std::vector<std::pair<const char*, std::string>> changes;
    const char* expected;  // part of the message
};

TEST_F(PostgresqlConnectTest, BadInputGivesAClearErrorWithoutThePassword)
{
    const std::string port = std::to_string(closedPort());
    const BadInput cases[] = {
        {"wrong password", {{"Password", wrongPassword}}, "password authentication failed"},
        {"unknown host",
         {{"Data Source", "no-such-host.invalid"}},
         "could not translate host name"},
        {"refused connection", {{"Port", port}}, "Connection refused"},
        {"missing database",
         {{"Initial Catalog", "zeltrin_missing"}},
         "database \"zeltrin_missing\" does not exist"},
        // Values that would point elsewhere if they were spliced into one conninfo text.
        {"keywords in the database name",
         {{"Initial Catalog", "zeltrin host=127.0.0.2 port=" + port}},
         "database \"zeltrin host=127.0.0.2 port="},
        {"a URI as the database name",
         {{"Initial Catalog", "postgresql://127.0.0.2:" + port + "/x"}},
         "database \"postgresql://127.0.0.2:"},
        {"quotes in the user name",
         {{"User ID", "zeltrin' dbname='postgres"}, {"Password", wrongPassword}},
         "for user \"zeltrin' dbname='postgres\""},
        {"keywords in the host",
         {{"Data Source", "127.0.0.1 port=" + port}},
         "could not translate host name \"127.0.0.1 port="},
        {"keywords in the port",
         {{"Port", "54329 host=127.0.0.2"}},
         "invalid integer value \"54329 host="},
        // After the unquoted password the name is not quoted: it may be the password's piece.
        {"unknown property", {{"Colour", "blue"}}, "does not know the property"},
        {"a libpq keyword twice", {{"host", "127.0.0.2"}}, "sets host twice"},
    };
    for (const BadInput& input : cases) {
        SCOPED_TRACE(input.name);
        const std::string message = openError(with(input.changes));
        EXPECT_NE(message.find(input.expected), std::string::npos) << message;
        EXPECT_EQ(message.find(wrongPassword), std::string::npos) << message;
        if (!password_.empty()) {
            EXPECT_EQ(message.find(password_), std::string::npos) << message;
        }
    }
}

// Checked before any connection is tried, so no server is needed.
TEST(PostgresqlProperties, AnUnknownOneIsNamedWithTheKnownOnes)
{
    const struct {
        const char* text;
        std::vector<const char*> expected;
        const char* absent;
    } cases[] = {
        {"Provider=PostgreSQL;Data Source=h;sslmdoe=verify-full",
         {"The PostgreSQL provider does not know the property \"sslmdoe\". It knows: Data Source, "
          "Port, "
          "Initial Catalog, User ID, Password, Pipelining, ",
          "sslmode", "target_session_attrs"},
         "verify"},
        // The unquoted password "Sp;ring=2024" is cut at its ";": the piece is not quoted.
        {"Provider=PostgreSQL;Password=Sp;ring=2024",
         {"does not know the property that follows Password"},
         "ring"},
        {"Provider=PostgreSQL;sslpassword=Sp;ring=2024",
         {"the property that follows sslpassword"},
         "ring"},
        {"Provider=PostgreSQL;Password='Sp';ring=2024",
         {"does not know the property \"ring\""},
         "Sp"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const std::string message = openError(c.text);
        for (const char* part : c.expected)
            EXPECT_NE(message.find(part), std::string::npos) << message;
        EXPECT_EQ(message.find(c.absent), std::string::npos) << message;
    }
}

// What libpq itself marks as a password field is masked and stored protected.
TEST(PostgresqlProperties, EverySecretLibpqKeywordIsASecretName)
{
    PQconninfoOption* options = PQconndefaults();
    ASSERT_NE(options, nullptr);
    int secrets = 0;
    for (const PQconninfoOption* option = options; option->keyword != nullptr; ++option) {
        if (option->dispchar != nullptr && option->dispchar[0] == '*') {
            ++secrets;
            EXPECT_TRUE(isSecretName(option->keyword)) << option->keyword;
        }
    }
    PQconninfoFree(options);
    EXPECT_GE(secrets, 2);  // password and sslpassword
}

TEST_F(PostgresqlConnectTest, FurtherLibpqKeywordsPassThrough)
{
    TADOConnection connection;
    connection.SetConnectionString(
        with({{"application_name", "zeltrin-pass-through"}, {"SSLMode", "disable"}}));
    connection.SetLoginPrompt(false);
    connection.Open();
    TADODataSet dataSet;
    dataSet.SetConnection(&connection);
    dataSet.SetCommandText("SELECT current_setting('application_name')");
    dataSet.Open();
    EXPECT_EQ(dataSet.Fields(0).AsString(), "zeltrin-pass-through");

    // The test server offers no TLS.
    const std::string message = openError(with({{"SSLMode", "require"}}));
    EXPECT_NE(message.find("SSL"), std::string::npos) << message;
}

}  // namespace
