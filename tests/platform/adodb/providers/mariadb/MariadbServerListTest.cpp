#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "platform/adodb/ADOConnection.h"
#include "platform/adodb/ConnectionString.h"
#include "platform/sysutils/DatabaseError.h"
#include "tests/support/TestProviders.h"

using adodb::ConnectionString;
using adodb::TADOConnection;
using zeltrin::test::queryScalar;

namespace {

// A loopback port bound and not listening, so that a connection to it is
// refused for as long as this object lives.
class RefusingPort {
public:
    RefusingPort() : fd_(socket(AF_INET, SOCK_STREAM, 0))
    {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address;
        bind(fd_, reinterpret_cast<sockaddr*>(&address), size);
        getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &size);
        port_ = ntohs(address.sin_port);
    }
    ~RefusingPort() { close(fd_); }
    RefusingPort(const RefusingPort&) = delete;
    RefusingPort& operator=(const RefusingPort&) = delete;

    std::string text() const { return std::to_string(port_); }

private:
    int fd_;
    int port_ = 0;
};

void open(TADOConnection& connection, const ConnectionString& properties)
{
    connection.SetConnectionString(properties.toString());
    connection.SetLoginPrompt(false);
    connection.Open();
}

TEST(MariadbServerList, TheFirstServerOfTheListThatAnswersTakesTheSession)
{
    const char* text = std::getenv("ZELTRIN_TEST_MARIADB");
    if (text == nullptr || *text == '\0')
        GTEST_SKIP() << "ZELTRIN_TEST_MARIADB names no MariaDB server";
    ConnectionString properties = ConnectionString::parse(text);
    const std::string port = properties.get("Port").value_or("3306");
    const std::string host = properties.get("Data Source").value_or("");
    const RefusingPort gone, alsoGone;

    struct Case {
        std::string dataSource;
        std::string portProperty;  // empty: none
    };
    const Case cases[] = {
        {host + ":" + gone.text() + ", " + host + ":" + port, ""},
        // A server without its own port takes the Port property.
        {host + ":" + gone.text() + "," + host, port},
        {"[" + host + "]:" + gone.text() + ",[" + host + "]:" + port, gone.text()},
    };
    for (const Case& c : cases) {
        properties.set("Data Source", c.dataSource);
        properties.set("Port", c.portProperty.empty() ? "3306" : c.portProperty);
        TADOConnection connection;
        EXPECT_NO_THROW(open(connection, properties)) << c.dataSource;
        if (connection.Connected()) {
            EXPECT_EQ(queryScalar(connection, "SELECT @@port"), port) << c.dataSource;
        }
    }

    // None answers: the failure names each server with the connector's words.
    properties.set("Data Source", host + ":" + gone.text() + "," + host + ":" + alsoGone.text());
    TADOConnection connection;
    try {
        open(connection, properties);
        ADD_FAILURE() << "connected through refusing ports";
    } catch (const EDatabaseError& e) {
        EXPECT_EQ(e.kind(), DatabaseErrorKind::Connection);
        const std::string message = e.Message();
        const std::string refused = "Nelze se připojit k serveru MariaDB ";
        EXPECT_EQ(message.rfind("Nelze se připojit k žádnému serveru MariaDB ze seznamu: " +
                                    refused + host + ":" + gone.text() + ": ",
                                0),
                  0u)
            << message;
        EXPECT_NE(message.find("; " + refused + host + ":" + alsoGone.text() + ": "),
                  std::string::npos)
            << message;
    }

    // One server refusing: its host and port stand before the connector's words.
    properties.set("Data Source", host);
    properties.set("Port", gone.text());
    try {
        open(connection, properties);
        ADD_FAILURE() << "connected through a refusing port";
    } catch (const EDatabaseError& e) {
        EXPECT_EQ(e.Message().rfind("Nelze se připojit k serveru MariaDB " + host + ":" +
                                        gone.text() + ": Can't connect",
                                    0),
                  0u)
            << e.Message();
    }
}

TEST(MariadbServerList, AListThatNamesNoServerIsRefusedBeforeAnyConnection)
{
    for (const char* dataSource : {"a,,b", "a,", "db:0", "db:65536", "db:33o6", "[::1", "[::1]3306",
                                   "[]:3306", ":3306", "db host", "[a]b]:3306", "db[1]"}) {
        TADOConnection connection;
        connection.SetConnectionString(std::string("Provider=MariaDB;Data Source=") + dataSource);
        connection.SetLoginPrompt(false);
        try {
            connection.Open();
            ADD_FAILURE() << dataSource << " was taken";
        } catch (const EDatabaseError& e) {
            EXPECT_NE(e.Message().find("Data Source"), std::string::npos)
                << dataSource << ": " << e.Message();
        }
    }
}

}  // namespace
