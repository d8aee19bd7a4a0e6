#include "load/LoadRunner.h"

#include <barrier>
#include <exception>
#include <random>

#include "platform/sysutils/DatabaseError.h"

using Clock = std::chrono::steady_clock;

struct TLoadRunner::Tally {
    std::mutex mutex;
    TLatencyHistogram latencies;  // since the last collection
    unsigned long long completed = 0;
    unsigned long long failed = 0;
    unsigned long long retries[RetryKindCount] = {};
};

TLoadRunner::TLoadRunner(TLoadLayer& layer, TLoadSettings settings,
                         std::function<void()> onFinished, TPgbenchLog* log)
    : layer_(layer), settings_(settings), onFinished_(std::move(onFinished)), log_(log)
{
    for (unsigned i = 0; i < settings_.clients; ++i)
        tallies_.push_back(std::make_unique<Tally>());
}

TLoadRunner::~TLoadRunner()
{
    stop();
    if (coordinator_.joinable())
        coordinator_.join();
}

void TLoadRunner::start()
{
    start_ = Clock::now();
    lastSample_ = start_;
    result_.clients = settings_.clients;
    coordinator_ = std::thread([this] { coordinate(); });
}

void TLoadRunner::stop()
{
    stop_ = true;
}

void TLoadRunner::fail(const std::string& error)
{
    {
        const std::lock_guard lock(mutex_);
        if (result_.error.empty())
            result_.error = error;
    }
    stop_ = true;
}

void TLoadRunner::coordinate()
{
    try {
        result_.before = layer_.readTotals();
    } catch (const std::exception& e) {
        fail(e.what());
    }
    if (!stop_) {
        std::barrier ready(static_cast<std::ptrdiff_t>(settings_.clients), [this]() noexcept {
            workStart_ = Clock::now();
            working_ = true;
        });
        std::vector<std::thread> clients;
        for (unsigned i = 0; i < settings_.clients; ++i)
            clients.emplace_back([this, i, &ready] {
                // A client that cannot connect leaves the others to begin and stop at once.
                std::unique_ptr<TLoadClient> client;
                try {
                    client = layer_.openClient(i, settings_.isolation);
                } catch (const std::exception& e) {
                    fail(e.what());
                    ready.arrive_and_drop();
                    return;
                }
                ready.arrive_and_wait();
                try {
                    runClient(*client, i);
                } catch (const std::exception& e) {
                    fail(e.what());
                }
            });
        for (std::thread& client : clients)
            client.join();
    }
    const Clock::time_point workEnd = Clock::now();
    const bool lost = !result_.error.empty();
    std::optional<TTpcbTotals> after;
    if (!lost && result_.before) {
        try {
            after = layer_.readTotals();
        } catch (const std::exception& e) {
            fail(e.what());
        }
    }
    const TLatencyHistogram rest = collect();
    {
        const std::lock_guard lock(mutex_);
        all_.merge(rest);
        result_.after = after;
        result_.runDuration = Clock::now() - start_;
        result_.workSeconds =
            working_ ? std::chrono::duration<double>(workEnd - workStart_).count() : 0;
        for (const auto& tally : tallies_) {
            result_.completed += tally->completed;
            result_.failed += tally->failed;
            for (int k = 0; k < RetryKindCount; ++k)
                result_.retries[k] += tally->retries[k];
        }
        result_.latency = all_.summary();
        result_.histogram = all_;
        finished_ = true;
    }
    ended_.notify_all();
    if (onFinished_)
        onFinished_();
}

namespace {

enum class Outcome { Completed, Retry, Failed };

}  // namespace

void TLoadRunner::runClient(TLoadClient& client, unsigned index)
{
    Tally& tally = *tallies_[index];
    TTpcbDrawer drawer(settings_.scale, std::random_device{}() ^ (std::uint64_t{index} << 32));
    const bool timed = settings_.duration.count() > 0;
    const Clock::time_point deadline = workStart_ + settings_.duration;
    unsigned long long done = 0;
    while (!stop_ && (!timed || Clock::now() < deadline) &&
           (settings_.transactionsPerClient == 0 || done < settings_.transactionsPerClient)) {
        const TTpcbDraw draw = drawer.next();
        const Clock::time_point began = Clock::now();
        for (;;) {
            try {
                client.runTransaction(draw);
                const auto latency = Clock::now() - began;
                unsigned long long number = 0;
                {
                    const std::lock_guard lock(tally.mutex);
                    tally.latencies.add(latency);
                    number = tally.completed++;
                }
                if (log_)
                    log_->add(index, number, latency, std::chrono::system_clock::now());
                break;
            } catch (const EDatabaseError& e) {
                const DatabaseErrorKind kind = e.kind();
                if (kind == DatabaseErrorKind::Connection)
                    throw;
                if (kind == DatabaseErrorKind::Serialization || kind == DatabaseErrorKind::Busy) {
                    const auto retry = kind == DatabaseErrorKind::Serialization
                                           ? TRetryKind::Serialization
                                           : TRetryKind::Busy;
                    {
                        const std::lock_guard lock(tally.mutex);
                        ++tally.retries[static_cast<int>(retry)];
                    }
                    // Past the end a transaction is not begun again, retried or not.
                    if (stop_ || (timed && Clock::now() >= deadline))
                        break;
                    continue;
                }
                countFailure(tally, e.what());
                break;
            } catch (const std::exception& e) {
                countFailure(tally, e.what());
                break;
            }
        }
        ++done;
    }
}

void TLoadRunner::countFailure(Tally& tally, const std::string& message)
{
    {
        const std::lock_guard lock(tally.mutex);
        ++tally.failed;
    }
    const std::lock_guard lock(mutex_);
    if (result_.firstFailure.empty())
        result_.firstFailure = message;
}

TLatencyHistogram TLoadRunner::collect()
{
    TLatencyHistogram latencies;
    for (const auto& tally : tallies_) {
        const std::lock_guard lock(tally->mutex);
        latencies.merge(tally->latencies);
        tally->latencies.clear();
    }
    return latencies;
}

TLoadSample TLoadRunner::sample()
{
    const Clock::time_point now = Clock::now();
    TLoadSample sample;
    const TLatencyHistogram interval = collect();
    for (const auto& tally : tallies_) {
        const std::lock_guard lock(tally->mutex);
        sample.completed += tally->completed;
        sample.failed += tally->failed;
        for (int k = 0; k < RetryKindCount; ++k)
            sample.retried += tally->retries[k];
    }
    const double seconds = std::chrono::duration<double>(now - lastSample_).count();
    if (working_) {
        sample.elapsedSeconds = std::chrono::duration<double>(now - workStart_).count();
        // The first interval counts from the moment the clients began.
        const double counted =
            std::min(seconds, std::chrono::duration<double>(now - workStart_).count());
        if (counted > 0)
            sample.transactionsPerSecond = static_cast<double>(interval.count()) / counted;
    }
    lastSample_ = now;
    const TLatencySummary latency = interval.summary();
    sample.latencyMedian = latency.median;
    sample.latencyP95 = latency.p95;
    sample.latencyP99 = latency.p99;
    const std::lock_guard lock(mutex_);
    all_.merge(interval);
    return sample;
}

bool TLoadRunner::waitUntil(Clock::time_point until)
{
    std::unique_lock lock(mutex_);
    return ended_.wait_until(lock, until, [this] { return finished_; });
}

TLoadResult TLoadRunner::wait()
{
    if (coordinator_.joinable())
        coordinator_.join();
    const std::lock_guard lock(mutex_);
    return result_;
}
