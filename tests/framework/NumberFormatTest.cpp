#include <cstdlib>
#include <ctime>
#include <string>

#include <gtest/gtest.h>

#include "framework/NumberFormat.h"
#include "framework/Progress.h"

namespace {

const std::string Nbsp = "\xC2\xA0";

TEST(NumberFormat, NumbersInTheMachinesFormAndInTheCzechOne)
{
    struct Case {
        double value;
        int decimals;
        std::string machine;
        std::string czech;
    };
    const Case cases[] = {
        {1108.14, 1, "1108.1", "1" + Nbsp + "108,1"},
        {0.5, 3, "0.500", "0,500"},
        {999.96, 1, "1000.0", "1" + Nbsp + "000,0"},
        {-1234567.0, 0, "-1234567", "-1" + Nbsp + "234" + Nbsp + "567"},
        {12, 0, "12", "12"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(formatFixed(c.value, c.decimals, TNumberStyle::Machine), c.machine);
        EXPECT_EQ(formatFixed(c.value, c.decimals, TNumberStyle::Czech), c.czech);
    }
    EXPECT_EQ(formatCount(1000000, TNumberStyle::Czech), "1" + Nbsp + "000" + Nbsp + "000");
    EXPECT_EQ(formatCount(1000000, TNumberStyle::Machine), "1000000");
    EXPECT_EQ(formatCount(-999, TNumberStyle::Czech), "-999");
    EXPECT_EQ(progressText(AccountsTable, 500, 1000000, TNumberStyle::Czech),
              "Tabulka accounts: zapsáno 500 z 1" + Nbsp + "000" + Nbsp + "000 řádků");
}

// A Czech reader takes "×10.000" for ten thousand.
TEST(NumberFormat, RatiosReadAsACzechReaderExpects)
{
    EXPECT_EQ(formatRatio(10, TNumberStyle::Czech), "10,0×");
    EXPECT_EQ(formatRatio(0.001, TNumberStyle::Czech), "0,001×");
    EXPECT_EQ(formatRatio(1234.5, TNumberStyle::Czech), "1" + Nbsp + "234,5×");
    EXPECT_EQ(formatRatio(2, TNumberStyle::Machine), "×2.000");
}

TEST(NumberFormat, TimesInTheLocalWallClock)
{
    const char* before = std::getenv("TZ");
    const std::string kept = before ? before : "";
    setenv("TZ", "Europe/Prague", 1);
    tzset();
    EXPECT_EQ(formatLocalTime("2027-01-03T14:43:36Z"), "3. 1. 2027 15:43:36");
    EXPECT_EQ(formatLocalTime("2026-07-31T22:05:09Z"), "1. 8. 2026 0:05:09");
    for (const char* text : {"", "yesterday", "2027-01-03 14:43:36", "2027-01-03T14:43:36Z!"})
        EXPECT_EQ(formatLocalTime(text), text);
    if (before)
        setenv("TZ", kept.c_str(), 1);
    else
        unsetenv("TZ");
    tzset();
}

}  // namespace
