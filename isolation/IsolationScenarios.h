#pragma once

#include <string>
#include <utility>
#include <vector>

enum class TStepAction { Begin, Commit, Rollback, Execute, Query };

// One step of a scenario. Statements name the scratch table "{t}".
struct TIsolationStep {
    // 1, 2 or 3; 0 is a check on a connection of its own after every
    // transaction has ended.
    unsigned transaction = 0;
    TStepAction action = TStepAction::Query;
    std::string sql;
    // What a query observes when the anomaly happens, as formatRows() writes
    // it; "!" before it means anything but that. Empty: not a sign either way.
    std::string anomaly;
};

// An anomaly as an interleaving of transactions. It occurs when every step ran
// without an error and every query with an anomaly observed it.
struct TIsolationScenario {
    std::string id;  // "G0", "G-single-write", ...
    std::string title;
    unsigned transactions = 2;
    std::vector<TIsolationStep> steps;
};

// The catalogue, in the order of the matrix's columns.
const std::vector<TIsolationScenario>& isolationScenarios();

// Rows as the steps' anomalies spell them: "{1=10, 2=20}", "{}" for none.
std::string formatRows(const std::vector<std::pair<long long, long long>>& rows);
