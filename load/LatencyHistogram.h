#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <vector>

#include "load/LatencyStatistics.h"

// Counts of transaction latencies in log-linear buckets: every power of two of
// nanoseconds is split into SubBuckets equal buckets, so a bucket's middle is
// within 1/(2*SubBuckets) of any latency in it, whatever the latency. The size
// is fixed, however long a run lasts, and taken only with the first latency
// (a load has one per client, and a client may record none); the mean and the
// maximum are exact.
class TLatencyHistogram {
public:
    static constexpr int SubBucketBits = 7;
    static constexpr std::uint64_t SubBuckets = std::uint64_t{1} << SubBucketBits;
    // Latencies below SubBuckets nanoseconds have a bucket each; then 64 - 7
    // powers of two of SubBuckets buckets.
    static constexpr std::size_t BucketCount = SubBuckets + (64 - SubBucketBits) * SubBuckets;

    // A bucket that holds latencies: its index and how many.
    struct Bucket {
        std::size_t index = 0;
        std::uint64_t count = 0;
    };

    TLatencyHistogram();

    void add(std::chrono::nanoseconds latency);
    void merge(const TLatencyHistogram& other);
    void clear();

    std::uint64_t count() const { return count_; }
    // Mean, percentiles and maximum in milliseconds; a percentile is the
    // nearest-rank one, read as the middle of its bucket kept within the
    // smallest and the largest latency.
    TLatencySummary summary() const;

    // The buckets that hold latencies, in ascending order.
    std::vector<Bucket> buckets() const;

    static std::size_t bucketOf(std::uint64_t nanoseconds);
    // The smallest latency of a bucket, and how many nanoseconds it spans.
    static std::uint64_t lowerBound(std::size_t index);
    static std::uint64_t width(std::size_t index);

private:
    void allocate();
    double percentile(double share) const;

    std::vector<std::uint64_t> counts_;  // BucketCount of them once one latency came
    std::uint64_t count_ = 0;
    long double totalNanoseconds_ = 0;
    std::uint64_t min_ = 0;
    std::uint64_t max_ = 0;
};
