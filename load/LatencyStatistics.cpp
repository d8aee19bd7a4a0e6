#include "load/LatencyStatistics.h"

#include <algorithm>
#include <cmath>

namespace {

double milliseconds(std::chrono::nanoseconds value)
{
    return std::chrono::duration<double, std::milli>(value).count();
}

// Rank ceil(share * n), counted from 1.
std::chrono::nanoseconds nearestRank(std::vector<std::chrono::nanoseconds>& sorted, double share)
{
    const auto rank =
        static_cast<std::size_t>(std::ceil(share * static_cast<double>(sorted.size())));
    return sorted[std::clamp<std::size_t>(rank, 1, sorted.size()) - 1];
}

}  // namespace

TLatencySummary summarizeLatencies(std::vector<std::chrono::nanoseconds> latencies)
{
    TLatencySummary summary;
    if (latencies.empty())
        return summary;
    std::sort(latencies.begin(), latencies.end());
    double total = 0;
    for (const auto latency : latencies)
        total += milliseconds(latency);
    summary.mean = total / static_cast<double>(latencies.size());
    summary.median = milliseconds(nearestRank(latencies, 0.5));
    summary.p95 = milliseconds(nearestRank(latencies, 0.95));
    summary.p99 = milliseconds(nearestRank(latencies, 0.99));
    summary.max = milliseconds(latencies.back());
    return summary;
}
