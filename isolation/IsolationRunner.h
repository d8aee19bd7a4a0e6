#pragma once

#include <chrono>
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
    std::string error;  // why the test could not run or broke off; empty when it ran
    std::chrono::nanoseconds duration{0};
};

// Runs every scenario at each mode asked for on a scratch table of its own,
// one thread and connection per transaction, kept for the scenarios of a mode. A step that has not
// returned within the bound counts as blocked: the runner goes on with the other transactions and
// the blocked one runs its later steps when it returns. Every transaction has ended and the table
// is dropped when run() returns.
class TIsolationRunner {
public:
    // Empty modes: every mode the data source has.
    TIsolationRunner(TIsolationLayer& layer, std::vector<std::string> modes);

    TIsolationResult run();

    static constexpr std::chrono::milliseconds blockBound{400};

private:
    std::vector<TIsolationMode> chosenModes();
    TIsolationCell runScenario(const TIsolationScenario& scenario,
                               std::vector<std::unique_ptr<TIsolationWorker>>& workers);

    TIsolationLayer& layer_;
    const std::vector<std::string> modes_;
    const std::string table_;
};
