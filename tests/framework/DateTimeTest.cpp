#include <gtest/gtest.h>

#include <ctime>

#include "framework/DateTime.h"

TEST(DateTime, DurationFormat)
{
    struct Case {
        double days;
        const char* text;
    };
    const Case cases[] = {
        {0.0, "0:00:00:000"},
        {0.0004, "0:00:34:560"},
        {1.25, "6:00:00:000"},
        {1.5 / 86400.0, "0:00:01:500"},
        {0.0005 / 86400.0, "0:00:00:001"},  // rounds half a millisecond up
        {0.9999999999, "0:00:00:000"},      // rounds up to a whole day, which is dropped
        {23.0 / 24 + 59.0 / 1440 + 59.999 / 86400, "23:59:59:999"},
        {-0.0004, "0:00:34:560"},  // a clock stepping back keeps the format
    };
    for (const Case& c : cases)
        EXPECT_EQ(formatDuration(c.days), c.text) << c.days;
}

TEST(DateTime, NowIsTheLocalWallClockInDays)
{
    const std::time_t t = std::time(nullptr);
    std::tm local{};
    localtime_r(&t, &local);
    const double expected = 25569.0 + static_cast<double>(t + local.tm_gmtoff) / 86400.0;
    EXPECT_NEAR(Now(), expected, 2.0 / 86400.0);
}
