#include "results/SessionRecorder.h"

#include <chrono>
#include <cstdio>
#include <ostream>
#include <stdexcept>

#include "load/LoadReport.h"
#include "load/LoadRunner.h"
#include "results/EngineProbe.h"
#include "results/ResultsLocation.h"
#include "results/ResultsStore.h"
#include "results/RunOrigin.h"

namespace {

const char* isolationName(adodb::IsolationLevel isolation)
{
    switch (isolation) {
    case adodb::IsolationLevel::ReadUncommitted:
        return "read-uncommitted";
    case adodb::IsolationLevel::RepeatableRead:
        return "repeatable-read";
    case adodb::IsolationLevel::Serializable:
        return "serializable";
    case adodb::IsolationLevel::ReadCommitted:
        break;
    }
    return "read-committed";
}

// "Name: h:nn:ss:zzz" as the communicator writes it; the whole line and no
// time when it is not in that form.
TDurationRecord parseDurationLine(const std::string& line)
{
    const std::size_t colon = line.rfind(": ");
    if (colon == std::string::npos)
        return {line, 0};
    unsigned hours = 0, minutes = 0, seconds = 0, milliseconds = 0;
    char rest = 0;
    if (std::sscanf(line.c_str() + colon + 2, "%u:%u:%u:%u%c", &hours, &minutes, &seconds,
                    &milliseconds, &rest) != 4)
        return {line, 0};
    return {line.substr(0, colon),
            hours * 3600.0 + minutes * 60.0 + seconds + milliseconds / 1000.0};
}

}  // namespace

TSeriesPoint seriesPoint(const TLoadSample& sample)
{
    return {sample.elapsedSeconds, sample.transactionsPerSecond,
            sample.latencyMedian,  sample.latencyP95,
            sample.latencyP99,     sample.retried,
            sample.failed};
}

TSessionRecorder::TSessionRecorder(std::string connectionString, std::uint32_t scale,
                                   std::string programVersion)
    : connectionString_(std::move(connectionString)), scale_(scale),
      programVersion_(std::move(programVersion))
{
}

void TSessionRecorder::durationLine(const std::string& line)
{
    if (pending_.empty())
        pendingStarted_ = currentTimeIso8601();
    pending_.push_back(parseDurationLine(line));
}

void TSessionRecorder::closeRun(TRunRecord run)
{
    run.origin.started = pending_.empty() ? currentTimeIso8601() : pendingStarted_;
    run.durations = std::move(pending_);
    pending_.clear();
    if (!run.durations.empty())
        run.measuredLine = run.durations.size() - 1;
    runs_.push_back(std::move(run));
}

void TSessionRecorder::generated()
{
    TRunRecord run;
    run.kind = "generate";
    closeRun(std::move(run));
}

void TSessionRecorder::conflictTested(unsigned type, bool finished, std::vector<std::string> lines)
{
    TRunRecord run;
    run.kind = "conflict";
    run.conflict = TConflictRecord{type, finished, std::move(lines)};
    closeRun(std::move(run));
}

void TSessionRecorder::loaded(const TLoadSettings& settings, const TLoadResult& result,
                              std::vector<TSeriesPoint> series)
{
    TRunRecord run;
    run.kind = "load";
    TLoadRecord load;
    load.clients = result.clients;
    load.seconds = std::chrono::duration<double>(settings.duration).count();
    load.isolation = isolationName(settings.isolation);
    load.completed = result.completed;
    load.failed = result.failed;
    load.serializationRetries = result.retries[static_cast<int>(TRetryKind::Serialization)];
    load.busyRetries = result.retries[static_cast<int>(TRetryKind::Busy)];
    load.tps =
        result.workSeconds > 0 ? static_cast<double>(result.completed) / result.workSeconds : 0;
    load.latencyMean = result.latency.mean;
    load.latencyMedian = result.latency.median;
    load.latencyP95 = result.latency.p95;
    load.latencyP99 = result.latency.p99;
    load.latencyMax = result.latency.max;
    load.consistent = consistent(result);
    load.connectionsLost = result.connectionsLost;
    load.longestOutage = result.longestOutageSeconds;
    load.inDoubt = result.inDoubt;
    load.inDoubtCommitted = result.inDoubtCommitted;
    load.firstFailure = result.firstFailure;
    load.error = result.error;
    load.series = std::move(series);
    for (const TLatencyHistogram::Bucket& bucket : result.histogram.buckets())
        load.histogram.push_back({TLatencyHistogram::lowerBound(bucket.index),
                                  TLatencyHistogram::width(bucket.index), bucket.count});
    run.load = std::move(load);
    closeRun(std::move(run));
}

void TSessionRecorder::isolationTested(std::string matrixJson)
{
    TRunRecord run;
    run.kind = "isolation";
    run.payload = std::move(matrixJson);
    closeRun(std::move(run));
}

std::vector<TRunRecord> TSessionRecorder::runs() const
{
    std::vector<TRunRecord> runs = runs_;
    if (runs.empty() && !pending_.empty()) {
        TRunRecord run;
        run.kind = "session";
        run.origin.started = pendingStarted_;
        run.durations = pending_;
        runs.push_back(std::move(run));
    } else if (!runs.empty()) {
        runs.back().durations.insert(runs.back().durations.end(), pending_.begin(), pending_.end());
    }
    return runs;
}

void TSessionRecorder::save(const std::string& fileName, std::ostream& err)
{
    std::vector<TRunRecord> runs = this->runs();
    runs_.clear();
    pending_.clear();
    if (runs.empty())
        return;
    TRunOrigin origin = describeOrigin(connectionString_, scale_, programVersion_);
    if (connected_) {
        try {
            probeEngine(connectionString_, origin);
        } catch (const std::exception& e) {
            err << "Databázový stroj a jeho verzi nelze zjistit: " << e.what() << '\n';
        }
    }
    try {
        if (fileName.empty())
            throw std::runtime_error(noResultsFolder);
        TResultsStore store(fileName, TResultsAccess::Write);
        for (TRunRecord& run : runs) {
            const std::string started = run.origin.started;
            run.origin = origin;
            run.origin.started = started;
            store.record(run);
        }
    } catch (const std::exception& e) {
        err << resultsNotSaved << e.what() << '\n';
    }
}
