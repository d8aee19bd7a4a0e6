#include <chrono>
#include <vector>

#include <gtest/gtest.h>

#include "framework/ProgressThrottle.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

struct Report {
    long long done;
    Clock::duration at;
};

// Reports every millisecond of a run of the given length, as a fast generator
// does, and keeps those that pass, with the time they were passed at.
std::vector<Report> passed(Clock::duration length, Clock::duration every = 1ms)
{
    const Clock::time_point start{};
    Clock::time_point now = start;
    std::vector<Report> reports;
    TProgressThrottle throttle(
        [&](TableIndex, long long done, long long) {
            reports.push_back({done, now - start});
        },
        [&] { return now; });
    long long done = 0;
    for (; now - start <= length; now += every)
        throttle(AccountsTable, ++done, 100000);
    return reports;
}

TEST(ProgressThrottleTest, NothingInTheFirstQuarterSecondThenAtMostTenASecond)
{
    const std::vector<Report> reports = passed(2s);
    ASSERT_FALSE(reports.empty());
    EXPECT_EQ(reports.front().at, 250ms);
    for (std::size_t i = 1; i < reports.size(); ++i)
        EXPECT_GE(reports[i].at - reports[i - 1].at, 100ms) << i;
    // 250 ms, then every 100 ms up to 2 s.
    EXPECT_EQ(reports.size(), 18u);
}

TEST(ProgressThrottleTest, AShortOperationPaintsNoProgress)
{
    EXPECT_TRUE(passed(200ms).empty());
}

// A slow provider reports rarely: each report that comes late enough passes.
TEST(ProgressThrottleTest, RareReportsAllPassOnceTheFirstQuarterSecondIsOver)
{
    const std::vector<Report> reports = passed(1s, 150ms);
    std::vector<long long> done;
    for (const Report& report : reports)
        done.push_back(report.done);
    EXPECT_EQ(done, (std::vector<long long>{3, 4, 5, 6, 7}));
}

}  // namespace
