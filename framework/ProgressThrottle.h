#pragma once

#include <chrono>
#include <functional>

#include "framework/Progress.h"

// Passes progress on by time, not by rows: nothing in the first quarter of a
// second, then at most ten times a second. A window that repaints for every
// report would time its own painting along with the work.
class TProgressThrottle {
public:
    using Clock = std::function<std::chrono::steady_clock::time_point()>;

    explicit TProgressThrottle(TProgress inner, Clock clock = std::chrono::steady_clock::now);

    void operator()(TableIndex table, long long done, long long total);

    static constexpr std::chrono::milliseconds firstAfter{250};
    static constexpr std::chrono::milliseconds interval{100};

private:
    TProgress inner_;
    Clock clock_;
    bool started_ = false;
    std::chrono::steady_clock::time_point next_;
};
