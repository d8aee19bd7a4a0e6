#include "run/ConflictRun.h"

#include <utility>
#include <vector>

// The lines as the view shows them: a clear starts them afresh.
class TConflictRun::TRecordedLines : public TLineSink {
public:
    explicit TRecordedLines(TLineSink& view) : view_(view) {}
    void Add(const std::string& line) override
    {
        lines.push_back(line);
        view_.Add(line);
    }
    void Clear() override
    {
        lines.clear();
        view_.Clear();
    }

    std::vector<std::string> lines;

private:
    TLineSink& view_;
};

TConflictRun::TConflictRun(TCommunicator& communicator, TRunJournal& journal, TRunEvents& events,
                           TLineSink& progress)
    : communicator_(communicator), journal_(journal), events_(events), progress_(progress)
{
}

bool TConflictRun::run(unsigned type)
{
    events_.started("conflict");
    TRecordedLines lines(progress_);
    const bool finished = communicator_.testConcurrentEdit(type, lines);
    TRunRecord run;
    run.kind = "conflict";
    run.conflict = TConflictRecord{type, finished, std::move(lines.lines)};
    events_.finished({journal_.record(std::move(run))});
    return finished;
}
