#pragma once

#include "framework/Communicator.h"
#include "run/RunEvents.h"
#include "run/RunJournal.h"

// The generation of the test data over the session's communicator, at its scale.
class TGenerationRun {
public:
    TGenerationRun(TCommunicator& communicator, TRunJournal& journal, TRunEvents& events);
    // Whether the data was generated; a failure's message stays in the communicator.
    bool run();

private:
    TCommunicator& communicator_;
    TRunJournal& journal_;
    TRunEvents& events_;
};
