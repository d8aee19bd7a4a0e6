#pragma once

// Mean, median, 95th and 99th percentile and maximum of transaction latencies,
// in milliseconds; all zero without a latency.
struct TLatencySummary {
    double mean = 0;
    double median = 0;
    double p95 = 0;
    double p99 = 0;
    double max = 0;
};
