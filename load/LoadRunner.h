#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "load/LatencyHistogram.h"
#include "load/LoadLayer.h"
#include "load/LoadSettings.h"
#include "load/PgbenchLog.h"

// The failures after which a transaction is rolled back and run again with the
// same values.
enum class TRetryKind { Serialization, Busy };
inline constexpr int RetryKindCount = 2;

// The load between two samples, and the counts so far.
struct TLoadSample {
    double elapsedSeconds = 0;  // since the clients began, at the end of the interval
    double transactionsPerSecond = 0;
    // Milliseconds, of the transactions that ended in the interval.
    double latencyMedian = 0;
    double latencyP95 = 0;
    double latencyP99 = 0;
    unsigned long long completed = 0;
    unsigned long long retried = 0;
    unsigned long long failed = 0;
};

struct TLoadResult {
    unsigned clients = 0;
    std::chrono::nanoseconds runDuration{0};  // the whole run: connections, load, sums
    double workSeconds = 0;  // from the moment every client was connected to the last one's end
    unsigned long long completed = 0;
    unsigned long long failed = 0;
    unsigned long long retries[RetryKindCount] = {};
    TLatencySummary latency;
    TLatencyHistogram histogram;  // of every completed transaction's latency
    std::string firstFailure;     // the message of the first failed transaction
    // What ended the run before its end (a connection that could not be made or
    // was lost); empty when it ran out.
    std::string error;
    // The sums before and after the load; absent when they could not be read
    // (error says why).
    std::optional<TTpcbTotals> before;
    std::optional<TTpcbTotals> after;
};

// Runs the TPC-B load: a coordinating thread reads the sums, starts one thread
// per client, waits for them and reads the sums again. Clients begin together,
// once all are connected. A failure of the kinds above is retried; a lost
// connection ends the whole run; any other failure is counted and the client
// goes on. The owner polls sample() and ends with wait().
class TLoadRunner {
public:
    // onFinished, when given, is called on the coordinating thread as the run
    // ends; log, when given, gets every completed transaction.
    TLoadRunner(TLoadLayer& layer, TLoadSettings settings,
                std::function<void()> onFinished = nullptr, TPgbenchLog* log = nullptr);
    ~TLoadRunner();  // stops and waits
    TLoadRunner(const TLoadRunner&) = delete;
    TLoadRunner& operator=(const TLoadRunner&) = delete;

    void start();
    // Asks every client to end after its transaction in flight; a transaction
    // being retried is left rolled back.
    void stop();
    // Waits until the run has ended or the time point has come; true when ended.
    bool waitUntil(std::chrono::steady_clock::time_point until);
    // The load since the previous sample.
    TLoadSample sample();
    // Waits for the end of the run.
    TLoadResult wait();

private:
    struct Tally;

    void coordinate();
    void runClient(TLoadClient& client, unsigned index);
    void fail(const std::string& error);
    void countFailure(Tally& tally, const std::string& message);
    // The latencies the clients recorded since the last call, taken from them.
    TLatencyHistogram collect();

    TLoadLayer& layer_;
    const TLoadSettings settings_;
    std::function<void()> onFinished_;
    TPgbenchLog* const log_;
    std::vector<std::unique_ptr<Tally>> tallies_;
    std::atomic<bool> stop_{false};
    std::atomic<bool> working_{false};
    std::chrono::steady_clock::time_point start_;
    std::chrono::steady_clock::time_point workStart_;  // written before working_ turns true
    std::chrono::steady_clock::time_point lastSample_;

    std::mutex mutex_;  // guards what follows
    std::condition_variable ended_;
    bool finished_ = false;
    TLoadResult result_;
    TLatencyHistogram all_;

    std::thread coordinator_;
};
