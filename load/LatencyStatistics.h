#pragma once

#include <chrono>
#include <vector>

// Mean, median, 95th and 99th percentile and maximum of transaction latencies,
// in milliseconds; all zero without a latency.
struct TLatencySummary {
    double mean = 0;
    double median = 0;
    double p95 = 0;
    double p99 = 0;
    double max = 0;
};

// A percentile is the nearest-rank one: the smallest latency that at least that
// share of all latencies does not exceed.
TLatencySummary summarizeLatencies(std::vector<std::chrono::nanoseconds> latencies);
