#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/adodb/Providers.h"
#include "platform/adodb/driver/Driver.h"

using adodb::findProvider;

namespace {

// Connecting to the server is in ServerConnectTest, the failures of statements
// in MariadbErrorTest.
TEST(MariadbProperties, TheDialogOffersTheProvidersProperties)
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
