#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "isolation/IsolationLayer.h"
#include "isolation/IsolationScenarios.h"

// What became of one step on its transaction's connection.
struct TStepOutcome {
    bool ran = false;     // false: skipped after an earlier error of its transaction
    TIsolationRows rows;  // of a query
    std::string error;    // the data source's message of a step it refused
    std::string code;     // "SQLSTATE 40001", "native code 5"; empty when the engine has none
    // The step got no answer: the connection was lost, or the server stayed
    // silent past the bound. error holds the data source's words.
    bool unanswered = false;
    std::chrono::milliseconds took{0};  // from the moment the step began to run
};

// One transaction's thread and connection, and the steps posted to it, run in
// order; the scenarios of a mode run on it one after another. A step the data
// source refuses (a lock, a conflict, a serialization failure) rolls the
// transaction back and its later steps in the scenario are skipped, as a person
// would give up on it. A step that gets no answer (the connection lost, the
// server silent past the bound) ends the transaction the same way, and the
// connection is made again before the next scenario. Any other failure means
// the test itself cannot go on.
class TIsolationWorker {
public:
    using Clock = std::chrono::steady_clock;

    // Opens the connection on the worker's thread.
    TIsolationWorker(TIsolationLayer& layer, const std::string& mode, unsigned index);
    // Runs what was posted and closes, which rolls back an open transaction.
    ~TIsolationWorker();
    TIsolationWorker(const TIsolationWorker&) = delete;
    TIsolationWorker& operator=(const TIsolationWorker&) = delete;

    void post(std::size_t step, const TIsolationStep& what, const std::string& sql);
    // Waits until every step posted has returned, or until the time point has
    // come (nullopt: no bound); true when they have.
    bool waitIdle(std::optional<Clock::time_point> until);
    // What ended the test: the connection could not be made, or a step failed in
    // a way that prevents no anomaly. Empty otherwise.
    std::string failure();
    // Waits for the steps posted, rolls back a transaction the scenario left
    // open and answers their outcomes by step index; the next scenario begins
    // afresh.
    std::map<std::size_t, TStepOutcome> endScenario();

private:
    struct Task {
        std::size_t step;
        TStepAction action;
        std::string sql;
        bool end = false;  // of the scenario
    };

    void work(TIsolationLayer& layer, const std::string& mode, unsigned index);
    TStepOutcome perform(TIsolationSession& session, const Task& task);
    void rollBack(TIsolationSession& session);

    std::mutex mutex_;  // guards what follows
    std::condition_variable changed_;
    std::deque<Task> tasks_;
    bool running_ = true;  // a task (or the opening) is in hand
    bool ending_ = false;
    bool refused_ = false;  // the transaction gave up
    bool lost_ = false;     // the connection is gone: made again at the scenario's end
    std::string failure_;
    std::map<std::size_t, TStepOutcome> outcomes_;

    std::thread thread_;
};
