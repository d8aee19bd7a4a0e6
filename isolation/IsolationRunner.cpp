#include "isolation/IsolationRunner.h"

#include <algorithm>
#include <exception>
#include <memory>
#include <optional>
#include <unistd.h>

#include "isolation/IsolationWorker.h"
#include "platform/sysutils/Exception.h"

using Clock = std::chrono::steady_clock;

namespace {

std::string substitute(const std::string& sql, const std::string& table)
{
    std::string text = sql;
    for (std::size_t at = text.find("{t}"); at != std::string::npos; at = text.find("{t}", at))
        text.replace(at, 3, table);
    return text;
}

bool shows(const std::string& observed, const std::string& anomaly)
{
    if (!anomaly.empty() && anomaly.front() == '!')
        return observed != anomaly.substr(1);
    return observed == anomaly;
}

const char* actionText(TStepAction action)
{
    switch (action) {
    case TStepAction::Begin:
        return "BEGIN";
    case TStepAction::Commit:
        return "COMMIT";
    case TStepAction::Rollback:
        return "ROLLBACK";
    case TStepAction::Execute:
    case TStepAction::Query:
        break;
    }
    return "";
}

}  // namespace

// The process id keeps two runs on one data source apart.
TIsolationRunner::TIsolationRunner(TIsolationLayer& layer, std::vector<std::string> modes,
                                   Progress progress)
    : layer_(layer), modes_(std::move(modes)),
      table_("zeltrin_isolation_" + std::to_string(getpid())), progress_(std::move(progress))
{
}

std::vector<TIsolationMode> TIsolationRunner::chosenModes()
{
    const std::vector<TIsolationMode> available = layer_.modes();
    if (modes_.empty())
        return available;
    std::vector<TIsolationMode> chosen;
    for (const std::string& name : modes_) {
        bool found = false;
        for (const TIsolationMode& mode : available)
            if (mode.name == name) {
                chosen.push_back(mode);
                found = true;
            }
        if (!found) {
            std::string names;
            for (const TIsolationMode& mode : available)
                names += (names.empty() ? "" : ", ") + mode.name;
            throw Exception("Datový zdroj nemá úroveň izolace " + name + "; má tyto: " + names +
                            ".");
        }
    }
    return chosen;
}

TIsolationResult TIsolationRunner::run()
{
    const Clock::time_point start = Clock::now();
    TIsolationResult result;
    bool created = false;
    try {
        result.engine = layer_.engine();
        const std::vector<TIsolationMode> modes = chosenModes();
        unsigned transactions = 0;
        for (const TIsolationScenario& scenario : isolationScenarios())
            transactions = std::max(transactions, scenario.transactions);
        layer_.createTable(table_);
        created = true;
        const std::vector<TIsolationScenario>& scenarios = isolationScenarios();
        std::size_t left = modes.size() * scenarios.size();
        for (std::size_t l = 0; l < modes.size() && !stopping_; ++l) {
            const TIsolationMode& mode = modes[l];
            layer_.enterMode(mode.name);
            TIsolationRow row{mode, {}};
            std::vector<std::unique_ptr<TIsolationWorker>> workers;
            for (unsigned i = 0; i < transactions; ++i)
                workers.push_back(std::make_unique<TIsolationWorker>(layer_, mode.name, i));
            for (std::size_t s = 0; s < scenarios.size() && !stopping_; ++s) {
                if (progress_)
                    progress_({mode, l, modes.size(), s, nullptr, left});
                row.cells.push_back(runScenario(scenarios[s], workers));
                --left;
                if (progress_)
                    progress_({mode, l, modes.size(), s, &row.cells.back(), left});
            }
            result.rows.push_back(std::move(row));
        }
        result.stopped = left > 0;
    } catch (const std::exception& e) {
        result.error = e.what();
    }
    if (created) {
        try {
            layer_.cleanUp(table_);
        } catch (const std::exception& e) {
            if (result.error.empty())
                result.error = e.what();
        }
    }
    result.duration = Clock::now() - start;
    return result;
}

TIsolationCell
TIsolationRunner::runScenario(const TIsolationScenario& scenario,
                              std::vector<std::unique_ptr<TIsolationWorker>>& workers)
{
    layer_.resetTable(table_);
    const std::vector<TIsolationStep>& steps = scenario.steps;
    std::vector<TStepOutcome> outcomes(steps.size());
    std::vector<bool> blocked(steps.size()), queued(steps.size());
    const auto ended = [&workers, &outcomes] {
        for (const auto& worker : workers) {
            for (auto& [index, outcome] : worker->endScenario())
                outcomes[index] = std::move(outcome);
            if (const std::string failure = worker->failure(); !failure.empty())
                throw Exception(failure);
        }
    };
    ended();
    for (std::size_t i = 0; i < steps.size(); ++i) {
        const TIsolationStep& step = steps[i];
        if (step.transaction == 0)
            continue;
        TIsolationWorker& worker = *workers.at(step.transaction - 1);
        const bool busy = !worker.waitIdle(Clock::now());
        worker.post(i, step, substitute(step.sql, table_));
        if (busy)
            queued[i] = true;
        else if (!worker.waitIdle(Clock::now() + blockBound))
            blocked[i] = true;
        // An ending transaction releases its locks: the steps waiting for them
        // come back before the next step is typed.
        if (step.action == TStepAction::Commit || step.action == TStepAction::Rollback) {
            const Clock::time_point until = Clock::now() + blockBound;
            for (const auto& other : workers)
                other->waitIdle(until);
        }
    }
    ended();
    // The checks run on T1's connection once every transaction has ended.
    for (std::size_t i = 0; i < steps.size(); ++i)
        if (steps[i].transaction == 0)
            workers.front()->post(i, steps[i], substitute(steps[i].sql, table_));
    ended();

    TIsolationCell cell;
    bool refused = false, waited = false, signs = true, unanswered = false;
    for (std::size_t i = 0; i < steps.size(); ++i) {
        const TIsolationStep& step = steps[i];
        const TStepOutcome& outcome = outcomes[i];
        std::string line = step.transaction == 0 ? std::string("po skončení: ")
                                                 : "T" + std::to_string(step.transaction) + ": ";
        line += step.sql.empty() ? actionText(step.action) : substitute(step.sql, table_);
        if (step.action == TStepAction::Query && outcome.ran && outcome.error.empty())
            line += " -> " + formatRows(outcome.rows);
        if (blocked[i])
            line += " [blokováno " + std::to_string(outcome.took.count()) + " ms]";
        if (queued[i])
            line += " [ve frontě]";
        if (!outcome.ran)
            line += " [vynecháno]";
        if (outcome.unanswered) {
            line += " [bez odpovědi po " + std::to_string(outcome.took.count()) +
                    " ms: " + outcome.error + "]";
            if (!unanswered) {
                cell.code.clear();
                cell.error = outcome.error;
            }
            unanswered = true;
        } else if (!outcome.error.empty()) {
            line += " [chyba po " + std::to_string(outcome.took.count()) + " ms: " + outcome.error +
                    "]";
            if (!refused && !unanswered) {
                cell.code = outcome.code;
                cell.error = outcome.error;
            }
            refused = true;
        }
        waited = waited || blocked[i] || queued[i];
        if (!step.anomaly.empty() && !(outcome.ran && outcome.error.empty() &&
                                       shows(formatRows(outcome.rows), step.anomaly)))
            signs = false;
        cell.evidence.push_back(std::move(line));
    }
    // A refusal or a wait beside a step without an answer may be the stall's
    // doing, not the engine's answer to the anomaly.
    if (unanswered)
        cell.verdict = TIsolationVerdict::Undecided;
    else if (!refused && signs)
        cell.verdict = TIsolationVerdict::Occurs;
    else if (refused)
        cell.verdict = TIsolationVerdict::Refused;
    else if (waited)
        cell.verdict = TIsolationVerdict::Blocked;
    else
        cell.verdict = TIsolationVerdict::Snapshot;
    return cell;
}
