#include "run/IsolationRun.h"

#include <utility>

#include "framework/DateTime.h"
#include "framework/Operations.h"
#include "isolation/IsolationReport.h"

TIsolationRun::TIsolationRun(TIsolationLayer& layer, std::vector<std::string> modes,
                             TRunJournal& journal, TLineSink& durationLog, TRunEvents& events)
    : runner_(layer, std::move(modes),
              [&events](const TIsolationProgress& progress) { events.progressed(progress); }),
      journal_(journal), durationLog_(durationLog), events_(events)
{
}

void TIsolationRun::start()
{
    events_.started("isolation");
}

void TIsolationRun::execute()
{
    result_ = runner_.run();
}

const TIsolationResult& TIsolationRun::finish()
{
    constexpr double nanosecondsPerDay = 86400e9;
    durationLog_.Add(isolationDurationLine(result_));
    journal_.measured(
        {timed_operations::IsolationTest.id, timed_operations::IsolationTest.name,
         durationSeconds(static_cast<double>(result_.duration.count()) / nanosecondsPerDay)});
    if (!result_.error.empty()) {
        events_.failed(result_.error);
        return result_;
    }
    TRunRecord run;
    run.kind = "isolation";
    run.payload = isolationJson(result_);
    events_.finished({journal_.record(std::move(run)), nullptr, &result_});
    return result_;
}
