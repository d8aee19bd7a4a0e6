#pragma once

#include <string>
#include <vector>

#include "framework/LineSink.h"
#include "isolation/IsolationLayer.h"
#include "isolation/IsolationRunner.h"
#include "run/RunEvents.h"
#include "run/RunJournal.h"

// An isolation test: execute() may run on a thread of its own, and tells the
// events its progress there; start() and finish() come from the thread that
// drives the run, stop() from any. A test that could not run is not recorded;
// one stopped is recorded with the scenarios that ended, marked stopped.
class TIsolationRun {
public:
    // Empty modes: every mode the data source has.
    TIsolationRun(TIsolationLayer& layer, std::vector<std::string> modes, TRunJournal& journal,
                  TLineSink& durationLog, TRunEvents& events);

    void start();
    void execute();
    void stop() { runner_.stop(); }
    // Writes the duration line, records the matrix and tells the events; the
    // result stays until the run is destroyed.
    const TIsolationResult& finish();

private:
    TIsolationRunner runner_;
    TRunJournal& journal_;
    TLineSink& durationLog_;
    TRunEvents& events_;
    TIsolationResult result_;
};
