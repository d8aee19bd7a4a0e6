#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "ado/ADOCommunicator.h"
#include "ado/ADOLoadLayer.h"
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
