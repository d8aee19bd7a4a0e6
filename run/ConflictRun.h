#pragma once

#include "framework/Communicator.h"
#include "framework/LineSink.h"
#include "run/RunEvents.h"
#include "run/RunJournal.h"

// The conflict test over the session's communicator: its lines go to the
// view's progress as they come and into the record as they were last shown.
class TConflictRun {
public:
    TConflictRun(TCommunicator& communicator, TRunJournal& journal, TRunEvents& events,
                 TLineSink& progress);
    // Whether the test ran to its end; one that ended early said why in its lines.
    bool run(unsigned type);

private:
    class TRecordedLines;

    TCommunicator& communicator_;
    TRunJournal& journal_;
    TRunEvents& events_;
    TLineSink& progress_;
};
