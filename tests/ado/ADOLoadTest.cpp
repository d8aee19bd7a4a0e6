#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "ado/ADOCommunicator.h"
#include "ado/ADOLoadLayer.h"
#include "load/ClientBound.h"
#include "load/LoadReport.h"
#include "load/LoadRunner.h"
#include "platform/adodb/ADOCommand.h"
#include "platform/adodb/ADODataSet.h"
#include "tests/support/TestProviders.h"

using adodb::TADOCommand;
using adodb::TADOConnection;

using zeltrin::test::queryScalar;

using zeltrin::test::ProviderTest;

namespace {

class ADOLoadTest : public ProviderTest {
protected:
    // The test data at scale 1.
    void generate()
    {
        TStringLines log;
        TADOCommunicator communicator(&log, connectionString());
        ASSERT_TRUE(communicator.connect());
        ASSERT_TRUE(communicator.generateData()) << communicator.lastError();
        communicator.disconnect();
    }

    TLoadResult run(TLoadSettings settings)
    {
        TADOLoadLayer layer({connectionString()});
        TLoadRunner runner(layer, settings);
        runner.start();
        return runner.wait();
    }

    // A PostgreSQL server, through libpq or ODBC.
    bool isPostgresql() const { return provider().dialect == "postgresql"; }
};

}  // namespace

TEST_P(ADOLoadTest, ClientsCompleteTheirTransactionsAndTheSumsHold)
{
    generate();
    TLoadSettings settings;
    settings.clients = 3;
    settings.transactionsPerClient = 40;
    const TLoadResult result = run(settings);
    EXPECT_EQ(result.error, "");
    EXPECT_EQ(result.firstFailure, "");
    EXPECT_EQ(result.completed, 120u);
    EXPECT_EQ(result.failed, 0u);
    EXPECT_TRUE(loadSucceeded(result)) << loadSummary(result).back();
    EXPECT_EQ(queryScalar(connection, "SELECT COUNT(*) FROM history"), "120");
    EXPECT_EQ(result.after->historyRows, 120);
    // Something moved: the deltas are not all zero.
    EXPECT_NE(queryScalar(connection, "SELECT COUNT(*) FROM history WHERE Delta <> 0"), "0");
}

TEST_P(ADOLoadTest, SerializableRetriesSerializationFailuresAndTheSumsHold)
{
    if (!isPostgresql())
        GTEST_SKIP() << "SQLite serializes its writers by the write lock";
    generate();
    TLoadSettings settings;
    settings.clients = 4;
    settings.transactionsPerClient = 150;
    settings.isolation = adodb::IsolationLevel::Serializable;
    const TLoadResult result = run(settings);
    EXPECT_EQ(result.error, "");
    EXPECT_EQ(result.failed, 0u) << result.firstFailure;
    EXPECT_EQ(result.completed, 600u);
    // Four clients updating the one branch row cannot all commit in turn.
    EXPECT_GT(result.retries[static_cast<int>(TRetryKind::Serialization)], 0u);
    EXPECT_TRUE(loadSucceeded(result)) << loadSummary(result).back();
}

// A load of more clients than the data source takes from the user is refused
// before any of them connects, with the limit the server itself is set to.
TEST_P(ADOLoadTest, MoreClientsThanTheDataSourceTakesAreRefusedBeforeTheRun)
{
    TADOLoadLayer layer({connectionString(), connectionString()});
    const std::optional<unsigned> limit = layer.connectionLimit();
    // The ODBC drivers here report no limit (SQL_MAX_DRIVER_CONNECTIONS 0),
    // whatever the server behind them is set to.
    const bool odbc = provider().connectionString.starts_with("Provider=ODBC");
    std::optional<unsigned> configured;
    if (!odbc && provider().dialect == "postgresql")
        configured = std::stoul(queryScalar(
            connection, "SELECT current_setting('max_connections')::int -"
                        " current_setting('superuser_reserved_connections')::int -"
                        " COALESCE(current_setting('reserved_connections', true)::int, 0)"));
    else if (!odbc && provider().dialect == "mariadb")
        configured = std::stoul(queryScalar(connection, "SELECT @@max_connections"));
    EXPECT_EQ(limit, configured);
    EXPECT_EQ(clientBoundRefusal(MaxLoadClients, layer).empty(),
              !limit || *limit * 2 >= MaxLoadClients);
    EXPECT_EQ(clientBoundRefusal(MaxLoadClients + 1, layer),
              "Zátěžový test může mít nejvýše 1000 klientů, zadáno 1001.");
    if (!limit || *limit > MaxLoadClients / 2)
        return;
    // Two servers: one more than twice the limit puts one too many on one of them.
    EXPECT_EQ(clientBoundRefusal(*limit * 2, layer), "");
    EXPECT_EQ(clientBoundRefusal(*limit * 2 + 1, layer),
              "Datový zdroj přijme od tohoto uživatele nejvýše " + std::to_string(*limit) +
                  " spojení najednou, zátěžový test by jich k jednomu serveru otevřel " +
                  std::to_string(*limit + 1) + ".");
}

TEST_P(ADOLoadTest, StopInTheMiddleEndsCleanlyAndLeavesNothingOpen)
{
    generate();
    TLoadSettings settings;
    settings.clients = 3;  // neither a duration nor a count: only Stop ends the run
    TADOLoadLayer layer({connectionString()});
    TLoadRunner runner(layer, settings);
    runner.start();
    unsigned long long completed = 0;
    while (completed < 30) {
        ASSERT_FALSE(
            runner.waitUntil(std::chrono::steady_clock::now() + std::chrono::milliseconds(50)));
        completed = runner.sample().completed;
    }
    runner.stop();
    const TLoadResult result = runner.wait();
    EXPECT_EQ(result.error, "");
    EXPECT_GE(result.completed, completed);
    EXPECT_TRUE(loadSucceeded(result)) << loadSummary(result).back();

    if (provider().connectionString == "Provider=SQLite") {
        // No connection keeps a lock: the whole file is ours at once.
        TADOConnection other;
        other.SetConnectionString(connectionString() + ";Busy Timeout=0");
        other.Open();
        TADOCommand exclusive;
        exclusive.SetConnection(&other);
        exclusive.SetCommandText("BEGIN EXCLUSIVE");
        EXPECT_NO_THROW(exclusive.Execute());
        exclusive.SetCommandText("COMMIT");
        exclusive.Execute();
    }
    if (isPostgresql()) {
        // The clients' sessions end with their connections; the server needs a moment to see it.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        std::string others;
        do {
            others =
                queryScalar(connection, "SELECT COUNT(*) FROM pg_stat_activity WHERE datname = "
                                        "current_database() AND pid <> pg_backend_pid()");
        } while (others != "0" && std::chrono::steady_clock::now() < deadline);
        EXPECT_EQ(others, "0");
    }
}

INSTANTIATE_TEST_SUITE_P(Providers, ADOLoadTest, testing::ValuesIn(zeltrin::test::testProviders()),
                         zeltrin::test::providerName);
