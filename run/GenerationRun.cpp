#include "run/GenerationRun.h"

#include <utility>

TGenerationRun::TGenerationRun(TCommunicator& communicator, TRunJournal& journal,
                               TRunEvents& events)
    : communicator_(communicator), journal_(journal), events_(events)
{
}

bool TGenerationRun::run()
{
    events_.started("generate");
    if (!communicator_.generateData()) {
        events_.failed(communicator_.lastError());
        return false;
    }
    TRunRecord run;
    run.kind = "generate";
    run.origin.scale = communicator_.scale();
    events_.finished({journal_.record(std::move(run), true)});
    return true;
}
