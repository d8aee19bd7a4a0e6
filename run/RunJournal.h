#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "framework/Operations.h"
#include "platform/adodb/driver/Driver.h"
#include "results/RunRecord.h"

// What a session of the command line or the window measured, as runs for the
// results file. Each generation, conflict test, load run and isolation test is
// a run of its own, holding the durations since the run before it; durations
// after the last run join it, and a session without such a run is one run of
// kind "session". Durations outside a session are not kept.
class TRunJournal {
public:
    explicit TRunJournal(std::string programVersion);

    // A session over the connection string begins; what it held before is dropped.
    void begin(const std::string& connectionString);
    // Its connection is made, to the engine it answered.
    void connected(const adodb::EngineIdentity& engine, const std::string& driverVersion);
    // The session ends; what it holds is dropped.
    void end();
    bool open() const { return open_; }
    // The settings the session's runs use unless a run names its own.
    void setScale(std::uint32_t scale) { scale_ = scale; }
    void setServerCursor(bool onServer) { serverCursor_ = onServer; }

    void measured(const TMeasuredDuration& duration);
    // A run ended; its origin's scale is the session's unless the run names
    // its own (the scale it ran on). Answers the run as kept.
    const TRunRecord& record(TRunRecord run, bool ownScale = false);

    std::vector<TRunRecord> runs() const;

    // Stores the runs in the file and forgets them: a later save stores only
    // what came after. Never fails: what went wrong is the answer, one line
    // beginning with resultsNotSaved; empty when they were stored.
    std::string save(const std::string& fileName);

private:
    const std::string programVersion_;
    bool open_ = false;
    TRunOrigin origin_;  // of the session, without its start
    std::uint32_t scale_ = 1;
    bool serverCursor_ = false;
    std::vector<TRunRecord> runs_;
    std::vector<TDurationRecord> pending_;  // since the last run
    std::string pendingStarted_;            // when the first of them came
};

// How the one warning line about a results file that cannot be written begins.
inline constexpr const char* resultsNotSaved = "Výsledky nebyly uloženy: ";
