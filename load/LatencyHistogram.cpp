#include "load/LatencyHistogram.h"

#include <algorithm>
#include <bit>
#include <cmath>

namespace {

constexpr double nanosecondsPerMillisecond = 1e6;

}  // namespace

TLatencyHistogram::TLatencyHistogram() = default;

void TLatencyHistogram::allocate()
{
    if (counts_.empty())
        counts_.assign(BucketCount, 0);
}

std::size_t TLatencyHistogram::bucketOf(std::uint64_t nanoseconds)
{
    if (nanoseconds < SubBuckets)
        return static_cast<std::size_t>(nanoseconds);
    const int exponent = static_cast<int>(std::bit_width(nanoseconds)) - 1;  // >= SubBucketBits
    const int shift = exponent - SubBucketBits;
    const std::uint64_t sub = (nanoseconds >> shift) - SubBuckets;
    return static_cast<std::size_t>(SubBuckets + static_cast<std::uint64_t>(shift) * SubBuckets +
                                    sub);
}

std::uint64_t TLatencyHistogram::lowerBound(std::size_t index)
{
    if (index < SubBuckets)
        return index;
    const std::uint64_t shift = (index - SubBuckets) / SubBuckets;
    const std::uint64_t sub = (index - SubBuckets) % SubBuckets;
    return (SubBuckets + sub) << shift;
}

std::uint64_t TLatencyHistogram::width(std::size_t index)
{
    return index < SubBuckets ? 1 : std::uint64_t{1} << ((index - SubBuckets) / SubBuckets);
}

void TLatencyHistogram::add(std::chrono::nanoseconds latency)
{
    const auto value = static_cast<std::uint64_t>(std::max<std::int64_t>(latency.count(), 0));
    allocate();
    ++counts_[bucketOf(value)];
    min_ = count_ == 0 ? value : std::min(min_, value);
    max_ = std::max(max_, value);
    totalNanoseconds_ += static_cast<long double>(value);
    ++count_;
}

void TLatencyHistogram::merge(const TLatencyHistogram& other)
{
    if (other.count_ == 0)
        return;
    allocate();
    for (std::size_t i = 0; i < BucketCount; ++i)
        counts_[i] += other.counts_[i];
    min_ = count_ == 0 ? other.min_ : std::min(min_, other.min_);
    max_ = std::max(max_, other.max_);
    totalNanoseconds_ += other.totalNanoseconds_;
    count_ += other.count_;
}

void TLatencyHistogram::clear()
{
    std::fill(counts_.begin(), counts_.end(), 0);
    count_ = 0;
    totalNanoseconds_ = 0;
    min_ = max_ = 0;
}

double TLatencyHistogram::percentile(double share) const
{
    // Rank ceil(share * n), counted from 1.
    const auto rank = std::clamp<std::uint64_t>(
        static_cast<std::uint64_t>(std::ceil(share * static_cast<double>(count_))), 1, count_);
    std::uint64_t seen = 0;
    std::size_t index = 0;
    for (; index < BucketCount; ++index) {
        seen += counts_[index];
        if (seen >= rank)
            break;
    }
    // A bucket of one nanosecond is exact.
    const double middle = index < SubBuckets ? static_cast<double>(index)
                                             : static_cast<double>(lowerBound(index)) +
                                                   static_cast<double>(width(index)) / 2;
    return std::clamp(middle, static_cast<double>(min_), static_cast<double>(max_)) /
           nanosecondsPerMillisecond;
}

TLatencySummary TLatencyHistogram::summary() const
{
    TLatencySummary summary;
    if (count_ == 0)
        return summary;
    summary.mean = static_cast<double>(totalNanoseconds_ / static_cast<long double>(count_)) /
                   nanosecondsPerMillisecond;
    summary.median = percentile(0.5);
    summary.p95 = percentile(0.95);
    summary.p99 = percentile(0.99);
    summary.max = static_cast<double>(max_) / nanosecondsPerMillisecond;
    return summary;
}

std::vector<TLatencyHistogram::Bucket> TLatencyHistogram::buckets() const
{
    std::vector<Bucket> held;
    for (std::size_t i = 0; i < counts_.size(); ++i)
        if (counts_[i] != 0)
            held.push_back({i, counts_[i]});
    return held;
}
