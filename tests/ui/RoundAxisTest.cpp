#include <gtest/gtest.h>

#include "ui/RoundAxis.h"

namespace {

TEST(RoundAxisTest, StepsOfOneTwoOrFiveTimesAPowerOfTen)
{
    const struct {
        double value;
        bool wholeSteps;
        double maximum, step;
        int decimals;
    } cases[] = {
        {10, true, 10, 2, 0},        // a ten-second run
        {7, true, 8, 2, 0},          // the run so far
        {3, true, 3, 1, 0},          // never half a second
        {103.1, false, 150, 50, 0},  // tps that ticked at 103.1, 206.3, 309.4
        {309.4, false, 400, 100, 0},
        {2000, false, 2000, 500, 0},  // exactly on a tick
        {12345, false, 15000, 5000, 0},
        {0.37, false, 0.4, 0.1, 1},  // latency under a millisecond
        {0.012, false, 0.015, 0.005, 3},
        {0, false, 1, 0.2, 1},  // nothing measured yet
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        const TRoundAxis axis = roundAxis(c.value, 5, c.wholeSteps);
        EXPECT_DOUBLE_EQ(axis.maximum, c.maximum);
        EXPECT_DOUBLE_EQ(axis.step, c.step);
        EXPECT_EQ(axis.decimals, c.decimals);
    }
}

}  // namespace
