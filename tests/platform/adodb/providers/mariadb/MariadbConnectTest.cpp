#include <algorithm>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "platform/adodb/ADOCommand.h"
#include "platform/adodb/ADOConnection.h"
#include "platform/adodb/ADODataSet.h"
#include "platform/adodb/ConnectionString.h"
#include "platform/adodb/Providers.h"
#include "platform/adodb/driver/Driver.h"
#include "platform/sysutils/DatabaseError.h"
#include "platform/sysutils/Exception.h"
#include "tests/support/TestProviders.h"

using adodb::ConnectionString;
using adodb::findProvider;
using adodb::TADOConnection;

using zeltrin::test::queryScalar;

namespace {

using zeltrin::test::openError;

constexpr const char* wrongPassword = "Wr0ng-Secret-4711";

// The test server's connection string, with some properties replaced.
class MariadbConnectTest : public testing::Test {
protected:
    void SetUp() override
    {
        const char* text = std::getenv("ZELTRIN_TEST_MARIADB");
        if (text == nullptr || *text == '\0')
            GTEST_SKIP() << "ZELTRIN_TEST_MARIADB names no MariaDB server";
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

TEST_F(MariadbConnectTest, TheServerIsReachableOverTcpAndItsSocket)
{
    const char* socketText = std::getenv("ZELTRIN_TEST_MARIADB_SOCKET");
    ASSERT_NE(socketText, nullptr)
        << "mariadb.sh sets ZELTRIN_TEST_MARIADB_SOCKET beside ZELTRIN_TEST_MARIADB";
    for (const std::string& text : {base_.toString(), std::string(socketText)}) {
        TADOConnection connection;
        connection.SetConnectionString(text);
        connection.SetLoginPrompt(false);
        connection.Open();
        EXPECT_EQ(queryScalar(connection, "SELECT DATABASE()"),
                  base_.get("Initial Catalog").value_or(""));
        EXPECT_EQ(queryScalar(connection, "SELECT @@character_set_client"), "utf8mb4");
    }
}

struct BadInput {
    const char* name;
    std::vector<std::pair<const char*, std::string>> changes;
    const char* expected;  // part of the message
};

TEST_F(MariadbConnectTest, BadInputGivesAClearErrorWithoutThePassword)
{
    const std::string port = std::to_string(closedPort());
    const BadInput cases[] = {
        {"wrong password", {{"Password", wrongPassword}}, "Access denied for user 'zeltrin'"},
        {"unknown host",
         {{"Data Source", "no-such-host.invalid"}},
         "Unknown server host 'no-such-host.invalid'"},
        {"refused connection", {{"Port", port}}, "Can't connect to server on '127.0.0.1'"},
        {"missing socket",
         {{"Data Source", "/nonexistent/mysqld.sock"}},
         "'/nonexistent/mysqld.sock'"},
        {"missing database",
         {{"Initial Catalog", "zeltrin_missing"}},
         "database 'zeltrin_missing'"},
        // Values that would point elsewhere if they were spliced into one text.
        {"options in the database name",
         {{"Initial Catalog", "zeltrin;Port=" + port}},
         "database 'zeltrin;Port="},
        {"options in the host", {{"Data Source", "127.0.0.1:" + port}}, "'127.0.0.1:"},
        {"quotes in the user name",
         {{"User ID", "zeltrin' OR '1'='1"}, {"Password", wrongPassword}},
         "Access denied for user 'zeltrin' OR '1'='1'"},
        {"options in the port",
         {{"Port", "33069;Data Source=127.0.0.2"}},
         "Port must be a number from 1 to 65535, not \"33069;Data Source=127.0.0.2\""},
        {"port out of range", {{"Port", "70000"}}, "not \"70000\""},
        {"a NUL in the password",
         {{"Password", std::string("x\0y", 3)}},
         "Password holds a NUL character"},
        // After an unquoted password the name may be a cut-off part of it, and is not shown.
        {"unknown property", {{"Colour", "blue"}}, "does not know the property"},
        {"an option file", {{"read_default_file", "/etc/passwd"}}, "does not know the property"},
        {"bad BulkExecution", {{"BulkExecution", "Sometimes"}}, "BulkExecution must be Yes or No"},
        // The test server offers no TLS.
        {"TLS enforced",
         {{"ssl-enforce", "Yes"}},
         "ssl-enforce asks for TLS, and the server does not offer it"},
        {"TLS verified",
         {{"ssl-verify-server-cert", "Yes"}},
         "SSL is required, but the server does not support it"},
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

// The failures of statements are in MariadbErrorTest.
TEST_F(MariadbConnectTest, AWrongPasswordIsAConnectionFailureWithTheServersCode)
{
    try {
        TADOConnection connection;
        connection.SetConnectionString(with({{"Password", wrongPassword}}));
        connection.Open();
        ADD_FAILURE() << "a wrong password was taken";
    } catch (const EDatabaseError& e) {
        EXPECT_EQ(e.kind(), DatabaseErrorKind::Connection) << e.Message();
        EXPECT_EQ(e.nativeCode(), 1045);
    }
}

TEST_F(MariadbConnectTest, TheDialogOffersTheProvidersProperties)
{
    std::vector<std::string> names;
    for (const adodb::PropertyInfo& info : findProvider("MariaDB").properties())
        names.push_back(info.name);
    for (const char* expected : {"Data Source", "Port", "Initial Catalog", "User ID", "Password",
                                 "BulkExecution", "ssl-ca", "ssl-cert", "ssl-key",
                                 "ssl-verify-server-cert", "restricted-auth", "server-public-key"})
        EXPECT_NE(std::find(names.begin(), names.end(), expected), names.end()) << expected;
    for (const adodb::PropertyInfo& info : findProvider("MariaDB").properties()) {
        if (info.name == "Password" || info.name == "ssl-passphrase") {
            EXPECT_EQ(info.kind, adodb::PropertyKind::Password) << info.name;
        }
    }
}

}  // namespace
