#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "results/RunRecord.h"

class TIniFile;
class TSessionRecorder;
struct TLoadResult;
struct TLoadSettings;

// The window's runs for the results file: the duration lines and runs of the
// connected data source, each run stored as soon as it ends, so a window that
// is killed loses none. Lines while no data source is connected are not kept.
class TWindowResults {
public:
    TWindowResults(std::function<TIniFile*()> settings, std::string programVersion);
    ~TWindowResults();

    // A session begins when the communicator connects and ends, its lines
    // since the last run stored as a run of its own, when it is disposed.
    void connected(const std::string& connectionString, std::uint32_t scale);
    void disconnected();

    void durationLine(const std::string& line);
    void generated();
    void conflictTested(unsigned type, bool finished, std::vector<std::string> lines);
    void loaded(const TLoadSettings& settings, const TLoadResult& result,
                std::vector<TSeriesPoint> series);
    void isolationTested(std::string matrixJson);

    // The results file of the settings now.
    std::string file() const;
    // Why the last run could not be stored; empty when it was.
    const std::string& warning() const { return warning_; }

private:
    void store();

    std::function<TIniFile*()> settings_;
    const std::string programVersion_;
    std::unique_ptr<TSessionRecorder> recorder_;
    std::string warning_;
};
