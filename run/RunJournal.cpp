#include "run/RunJournal.h"

#include <stdexcept>

#include "results/ResultsLocation.h"
#include "results/ResultsStore.h"
#include "results/RunOrigin.h"

TRunJournal::TRunJournal(std::string programVersion) : programVersion_(std::move(programVersion)) {}

void TRunJournal::begin(const std::string& connectionString)
{
    end();
    origin_ = describeOrigin(connectionString, scale_, programVersion_);
    open_ = true;
}

void TRunJournal::connected(const adodb::EngineIdentity& engine, const std::string& driverVersion)
{
    origin_.engine = engine.name;
    origin_.engineVersion = engine.version;
    origin_.driverVersion = driverVersion;
}

void TRunJournal::end()
{
    open_ = false;
    runs_.clear();
    pending_.clear();
}

void TRunJournal::measured(const TMeasuredDuration& duration)
{
    if (!open_)
        return;
    if (pending_.empty())
        pendingStarted_ = currentTimeIso8601();
    pending_.push_back({duration.operation, duration.seconds, duration.operationId});
}

const TRunRecord& TRunJournal::record(TRunRecord run, bool ownScale)
{
    const std::uint32_t scale = run.origin.scale;
    run.origin = origin_;
    run.origin.scale = ownScale ? scale : scale_;
    run.origin.cursor = serverCursor_ ? "server" : "client";
    run.origin.started = pending_.empty() ? currentTimeIso8601() : pendingStarted_;
    run.durations = std::move(pending_);
    pending_.clear();
    if (!run.durations.empty())
        run.measuredLine = run.durations.size() - 1;
    runs_.push_back(std::move(run));
    return runs_.back();
}

std::vector<TRunRecord> TRunJournal::runs() const
{
    std::vector<TRunRecord> runs = runs_;
    if (runs.empty() && !pending_.empty()) {
        TRunRecord run;
        run.kind = "session";
        run.origin = origin_;
        run.origin.scale = scale_;
        run.origin.cursor = serverCursor_ ? "server" : "client";
        run.origin.started = pendingStarted_;
        run.durations = pending_;
        runs.push_back(std::move(run));
    } else if (!runs.empty()) {
        runs.back().durations.insert(runs.back().durations.end(), pending_.begin(), pending_.end());
    }
    return runs;
}

std::string TRunJournal::save(const std::string& fileName)
{
    std::vector<TRunRecord> runs = this->runs();
    runs_.clear();
    pending_.clear();
    if (runs.empty())
        return {};
    try {
        if (fileName.empty())
            throw std::runtime_error(noResultsFolder);
        TResultsStore store(fileName, TResultsAccess::Write);
        for (const TRunRecord& run : runs)
            store.record(run);
    } catch (const std::exception& e) {
        return resultsNotSaved + std::string(e.what());
    }
    return {};
}
