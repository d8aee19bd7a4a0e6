#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "isolation/IsolationLayer.h"
#include "isolation/IsolationScenarios.h"

class TIsolationWorker;

// How a scenario ended: the anomaly happened, or how the engine kept it from
// happening.
enum class TIsolationVerdict {
    Occurs,
    Blocked,   // a step waited for another transaction
    Refused,   // a step failed: a lock, a conflict, a serialization failure
    Snapshot,  // nothing waited or failed: the reads saw the old values
    // A step got no answer (a lost connection, a server silent past the
    // bound): what the engine would have done is not known.
    Undecided,
};

struct TIsolationCell {
    TIsolationVerdict verdict = TIsolationVerdict::Occurs;
    std::string code;   // of the refusal: "SQLSTATE 40001", "native code 5"
    std::string error;  // the data source's message of the refusal, or why it is undecided
    // Each step as it ran: "T2: SELECT ... -> {1=10, 2=20}", with "blokováno",
    // "ve frontě" (behind a blocked step), "vynecháno" (skipped) or the error.
    std::vector<std::string> evidence;
};

struct TIsolationRow {
    TIsolationMode mode;
    std::vector<TIsolationCell> cells;  // in the order of isolationScenarios()
};

struct TIsolationResult {
    std::string engine;
    std::vector<TIsolationRow> rows;
    std::string error;     // why the test could not run or broke off; empty when it ran
    bool stopped = false;  // asked to end early: the rows hold the scenarios that ended
    std::chrono::nanoseconds duration{0};
};

// Where a run stands, told as a scenario begins (cell null) and as it ends.
struct TIsolationProgress {
    const TIsolationMode& mode;
    std::size_t level;     // the mode's place among the modes tested
    std::size_t levels;    // how many modes are tested
    std::size_t scenario;  // in the order of isolationScenarios()
    const TIsolationCell* cell;
    std::size_t left;  // scenarios not yet ended, this one included while it runs
};

// Runs every scenario at each mode asked for on a scratch table of its own,
// one thread and connection per transaction, kept for the scenarios of a mode. A step that has not
// returned within the bound counts as blocked: the runner goes on with the other transactions and
// the blocked one runs its later steps when it returns. Every transaction has ended and the table
// is dropped when run() returns.
class TIsolationRunner {
public:
    using Progress = std::function<void(const TIsolationProgress&)>;

    // Empty modes: every mode the data source has. progress, when given, is
    // called on run()'s thread.
    TIsolationRunner(TIsolationLayer& layer, std::vector<std::string> modes,
                     Progress progress = nullptr);

    TIsolationResult run();
    // From any thread: run() ends after the scenario in hand, its connections
    // closed and the table dropped, as when it ends by itself.
    void stop() { stopping_ = true; }

    static constexpr std::chrono::milliseconds blockBound{400};

private:
    std::vector<TIsolationMode> chosenModes();
    TIsolationCell runScenario(const TIsolationScenario& scenario,
                               std::vector<std::unique_ptr<TIsolationWorker>>& workers);

    TIsolationLayer& layer_;
    const std::vector<std::string> modes_;
    const std::string table_;
    const Progress progress_;
    std::atomic<bool> stopping_ = false;
};
