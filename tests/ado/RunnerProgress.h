#pragma once

#include <chrono>

#include <gtest/gtest.h>

#include "load/LoadRunner.h"

// Waits until the clients of a running load together have completed so many
// transactions; fails the test when the run ends first or takes a minute.
inline void waitForCompleted(TLoadRunner& runner, unsigned long long completed)
{
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::seconds(60);
    while (runner.sample().completed < completed) {
        ASSERT_FALSE(runner.waitUntil(Clock::now() + std::chrono::milliseconds(20)))
            << "the run ended early";
        ASSERT_LT(Clock::now(), deadline) << "the clients never got that far";
    }
}
