#include <gtest/gtest.h>

#include <map>
#include <string>

#include "results/EngineProbe.h"
#include "tests/support/TestProviders.h"

using zeltrin::test::ProviderTest;

namespace {

class EngineProbeTest : public ProviderTest {};

}  // namespace

// The engine and its version are the server's own answer, whichever provider
// or driver is in between.
TEST_P(EngineProbeTest, NamesTheEngineAndItsVersion)
{
    const std::map<std::string, std::string> engines = {
        {"sqlite", "SQLite"}, {"postgresql", "PostgreSQL"}, {"mariadb", "MariaDB"}};
    TRunOrigin origin;
    probeEngine(connectionString(), origin);
    EXPECT_EQ(origin.engine, engines.at(provider().dialect));
    ASSERT_FALSE(origin.engineVersion.empty());
    const std::string reported = zeltrin::test::queryScalar(
        connection,
        provider().dialect == "sqlite" ? "SELECT sqlite_version()" : "SELECT version()");
    EXPECT_NE(reported.find(origin.engineVersion), std::string::npos)
        << origin.engineVersion << " in " << reported;
    // An ODBC driver's version is its own, "01.02.0003" or the like.
    if (provider().name.rfind("ODBC", 0) == 0)
        EXPECT_NE(origin.driverVersion.find_first_of("0123456789"), std::string::npos)
            << origin.driverVersion;
    else
        EXPECT_EQ(origin.driverVersion, "");
}

TEST(EngineProbe, AnUnreachableSourceRaisesItsOwnError)
{
    TRunOrigin origin;
    EXPECT_THROW(
        probeEngine("Provider=SQLite;Data Source=/nonexistent-folder/x.db;Mode=ReadOnly", origin),
        std::exception);
    EXPECT_TRUE(origin.engine.empty());
}

INSTANTIATE_TEST_SUITE_P(Providers, EngineProbeTest,
                         testing::ValuesIn(zeltrin::test::testProviders()),
                         zeltrin::test::providerName);
