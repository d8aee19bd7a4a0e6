#include <chrono>
#include <vector>

#include <gtest/gtest.h>

#include "load/LatencyStatistics.h"
#include "load/LoadReport.h"
#include "load/TpcbDraw.h"

namespace {

using std::chrono::microseconds;

TEST(LatencyStatistics, NearestRankPercentiles)
{
    std::vector<std::chrono::nanoseconds> latencies;
    for (int ms = 100; ms >= 1; --ms)
        latencies.push_back(std::chrono::milliseconds(ms));
    const TLatencySummary summary = summarizeLatencies(latencies);
    EXPECT_DOUBLE_EQ(summary.mean, 50.5);
    EXPECT_DOUBLE_EQ(summary.median, 50);
    EXPECT_DOUBLE_EQ(summary.p95, 95);
    EXPECT_DOUBLE_EQ(summary.p99, 99);
    EXPECT_DOUBLE_EQ(summary.max, 100);
}

TEST(LatencyStatistics, OneAndNone)
{
    const TLatencySummary one = summarizeLatencies({microseconds(1500)});
    EXPECT_DOUBLE_EQ(one.median, 1.5);
    EXPECT_DOUBLE_EQ(one.p99, 1.5);
    const TLatencySummary none = summarizeLatencies({});
    EXPECT_DOUBLE_EQ(none.max, 0);
}

TEST(TpcbDraw, StaysInTheLayoutOfItsScale)
{
    for (const std::uint32_t scale : {1u, 3u}) {
        TTpcbDrawer drawer(scale, 42);
        std::uint32_t maxTid = 0, maxAid = 0;
        std::int32_t minDelta = 0, maxDelta = 0;
        for (int i = 0; i < 20000; ++i) {
            const TTpcbDraw draw = drawer.next();
            ASSERT_LT(draw.tid, 10 * scale);
            ASSERT_EQ(draw.bid, draw.tid / 10);
            ASSERT_LT(draw.aid, 100000 * scale);
            ASSERT_GE(draw.delta, -5000);
            ASSERT_LE(draw.delta, 5000);
            maxTid = std::max(maxTid, draw.tid);
            maxAid = std::max(maxAid, draw.aid);
            minDelta = std::min(minDelta, draw.delta);
            maxDelta = std::max(maxDelta, draw.delta);
        }
        // The whole range is drawn from, not a corner of it.
        EXPECT_EQ(maxTid, 10 * scale - 1);
        EXPECT_GT(maxAid, 100000 * scale * 9 / 10);
        EXPECT_LT(minDelta, -4900);
        EXPECT_GT(maxDelta, 4900);
    }
}

TLoadResult finishedRun()
{
    TLoadResult result;
    result.clients = 4;
    result.runDuration = std::chrono::milliseconds(2345);
    result.workSeconds = 2.0;
    result.completed = 5;
    result.failed = 1;
    result.retries[static_cast<int>(TRetryKind::Serialization)] = 3;
    result.retries[static_cast<int>(TRetryKind::Busy)] = 2;
    result.latency = {1.25, 1.0, 2.5, 3.0, 4.125};
    result.firstFailure = "duplicate key";
    result.before = TTpcbTotals{10, 10, 10, 10, 7};
    result.after = TTpcbTotals{-90, -90, -90, -90, 12};
    return result;
}

TEST(LoadReport, SummaryLines)
{
    const TLoadResult result = finishedRun();
    EXPECT_EQ(loadDurationLine(result), "Zátěžový test: 0:00:02:345");
    const std::vector<std::string> expected = {
        "Počet klientů: 4",
        "Dokončené transakce: 5",
        "Transakce za sekundu: 2.5",
        "Latence v ms: průměr 1.250, medián 1.000, 95 % 2.500, 99 % 3.000, maximum 4.125",
        "Opakované transakce: 5 (selhání serializace 3, zaneprázdněná databáze 2)",
        "Neúspěšné transakce: 1",
        "První chyba: duplicate key",
        "Kontrola konzistence: v pořádku",
    };
    EXPECT_EQ(loadSummary(result), expected);
    EXPECT_TRUE(loadSucceeded(result));
}

TEST(LoadReport, EachBrokenConditionIsADiscrepancy)
{
    struct Case {
        const char* name;
        TTpcbTotals after;
    };
    const Case cases[] = {
        {"accounts", {-91, -90, -90, -90, 12}},     {"tellers", {-90, -89, -90, -90, 12}},
        {"branches", {-90, -90, 0, -90, 12}},       {"history deltas", {-90, -90, -90, -89, 12}},
        {"history rows", {-90, -90, -90, -90, 13}},
    };
    for (const Case& c : cases) {
        TLoadResult result = finishedRun();
        result.after = c.after;
        EXPECT_FALSE(loadSucceeded(result)) << c.name;
        EXPECT_EQ(loadSummary(result).back().rfind("Kontrola konzistence: nesouhlasí (", 0), 0u)
            << c.name;
    }
}

TEST(LoadReport, ARunBrokenOffIsNotChecked)
{
    TLoadResult result = finishedRun();
    result.error = "server closed the connection";
    result.after.reset();
    const std::vector<std::string> lines = loadSummary(result);
    EXPECT_FALSE(loadSucceeded(result));
    EXPECT_EQ(lines[lines.size() - 2], "Běh byl přerušen: server closed the connection");
    EXPECT_EQ(lines.back(), "Kontrola konzistence: neprovedena");
}

TEST(LoadReport, ProgressLineHasADecimalPoint)
{
    TLoadSample sample;
    sample.elapsedSeconds = 3.0004;
    sample.transactionsPerSecond = 1234.56;
    sample.latencyP95 = 0.5;
    sample.retried = 2;
    sample.failed = 1;
    EXPECT_EQ(loadProgressLine(sample),
              "3 s: 1234.6 tps, latence 95 % 0.500 ms, opakované 2, neúspěšné 1");
}

}  // namespace
