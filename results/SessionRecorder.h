#pragma once

#include <cstdint>
#include <iosfwd>
#include <string>
#include <vector>

#include "results/RunRecord.h"

struct TLoadResult;
struct TLoadSettings;
struct TLoadSample;

// What a session of the command line or the window measured, as runs for the
// results file. Each
// generation, conflict test, load run and isolation test is a run of its own, holding the
// duration lines since the run before it; lines after the last run join it,
// and a session without such an operation is one run of kind "session".
class TSessionRecorder {
public:
    TSessionRecorder(std::string connectionString, std::uint32_t scale, std::string programVersion);

    // Every line of the duration log, as it is printed.
    void durationLine(const std::string& line);
    void connected() { connected_ = true; }
    void generated();
    void conflictTested(unsigned type, bool finished, std::vector<std::string> lines);
    void loaded(const TLoadSettings& settings, const TLoadResult& result,
                std::vector<TSeriesPoint> series);
    // The matrix and its evidence as the JSON object the command line prints.
    void isolationTested(std::string matrixJson);

    std::vector<TRunRecord> runs() const;

    // Stores the runs in the file, with the engine asked of the data source
    // when the session reached it, and forgets them: a later save stores only
    // what came after. Never fails: what goes wrong is one line on err.
    void save(const std::string& fileName, std::ostream& err);

private:
    void closeRun(TRunRecord run);

    const std::string connectionString_;
    const std::uint32_t scale_;
    const std::string programVersion_;
    bool connected_ = false;
    std::vector<TRunRecord> runs_;
    std::vector<TDurationRecord> pending_;  // lines since the last run
    std::string pendingStarted_;            // when the first of them came
};

// How the one warning line about a results file that cannot be written begins.
inline constexpr const char* resultsNotSaved = "Výsledky nebyly uloženy: ";

// A series point of a load sample.
TSeriesPoint seriesPoint(const TLoadSample& sample);
