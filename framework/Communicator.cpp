#include "framework/Communicator.h"

#include "framework/ErrorBox.h"
#include "framework/Texts.h"

class TCommunicator::TimingScope {
public:
    explicit TimingScope(TCommunicator& communicator) : communicator_(communicator)
    {
        communicator_.startTiming();
    }
    ~TimingScope() { communicator_.stopTiming(); }
    TimingScope(const TimingScope&) = delete;
    TimingScope& operator=(const TimingScope&) = delete;

private:
    TCommunicator& communicator_;
};

TCommunicator::TCommunicator(TLineSink* log) : durationLog_(log), clock_(Now) {}

// The layer is gone by now, so nothing is left to disconnect, and a
// destructor writes no duration line.
TCommunicator::~TCommunicator() = default;

void TCommunicator::enter(const TOperation& operation, std::initializer_list<Step> steps)
{
    for (const Step step : steps) {
        switch (step) {
        case Step::Name:
            operationId_ = operation.id;
            operationName_ = operation.name;
            break;
        case Step::Guard:
            if (!connected_)
                throw ECommunicator(texts::NotConnected);
            break;
        case Step::Release:
            release(true);
            break;
        case Step::ReleaseIgnoringResult:
            release(false);
            break;
        }
    }
}

void TCommunicator::release(bool mustSucceed)
{
    if (isTablePrepared() && !unprepareTableForBrowsing(preparedTable_) && mustSucceed)
        throw ECommunicator(texts::UnprepareFailed);
}

// A question that cannot be answered is not a "no": its failure is kept.
TAnswer TCommunicator::ask(const TOperation& operation, bool (TCommunicator::*question)())
{
    enter(operation, {Step::Name, Step::Guard});
    try {
        return (this->*question)() ? TAnswer::Yes : TAnswer::No;
    } catch (const Exception& e) {
        lastError_ = e.Message();
        return TAnswer::Unanswered;
    }
}

// The duration includes the login prompt; a prompt that raises writes no line.
bool TCommunicator::connect()
{
    enter(timed_operations::Connect, {Step::Name});
    connected_ = false;
    startTiming();
    connected_ = doConnect();
    stopTiming();
    return connected_;
}

// A close that raises leaves the communicator connected, without a line.
void TCommunicator::disconnect()
{
    enter(timed_operations::Disconnect, {Step::Guard, Step::ReleaseIgnoringResult, Step::Name});
    startTiming();
    doDisconnect();
    connected_ = false;
    stopTiming();
}

TAnswer TCommunicator::canCreateTables()
{
    return ask(timed_operations::CanCreateTables, &TCommunicator::doCanCreateTables);
}

TAnswer TCommunicator::canDropTables()
{
    return ask(timed_operations::CanDropTables, &TCommunicator::doCanDropTables);
}

TAnswer TCommunicator::isReadOnly()
{
    return ask(timed_operations::IsReadOnly, &TCommunicator::doIsReadOnly);
}

bool TCommunicator::createTables()
{
    enter(timed_operations::CreateTables, {Step::Name, Step::Guard});
    const TimingScope timing(*this);
    return doCreateTables();
}

bool TCommunicator::dropTables()
{
    enter(timed_operations::DropTables, {Step::Guard, Step::Release, Step::Name});
    const TimingScope timing(*this);
    return doDropTables();
}

TAnswer TCommunicator::tablesExist()
{
    return ask(timed_operations::TablesExist, &TCommunicator::doTablesExist);
}

bool TCommunicator::generateData()
{
    enter(timed_operations::GenerateData, {Step::Name, Step::Guard});
    const TimingScope timing(*this);
    return doGenerateData();
}

bool TCommunicator::clearData()
{
    enter(timed_operations::ClearData, {Step::Guard, Step::Release, Step::Name});
    const TimingScope timing(*this);
    return doClearData();
}

TAnswer TCommunicator::dataExist()
{
    return ask(timed_operations::DataExist, &TCommunicator::doDataExist);
}

// Only a table that could be prepared writes a duration line.
bool TCommunicator::prepareTableForBrowsing(TableIndex table, int& columns, int& rows)
{
    enter(timed_operations::PrepareTable, {Step::Release, Step::Name, Step::Guard});
    columns = 0;
    rows = 0;
    preparedTable_ = table;
    startTiming();
    if (!doPrepareTableForBrowsing(table, columns, rows))
        return false;
    stopTiming();
    return true;
}

std::string TCommunicator::getCellData(int column, int row)
{
    enter(timed_operations::GetCellData, {Step::Name, Step::Guard});
    if (column == 0)
        return row == 0 ? std::string() : std::to_string(row);
    if (row > rowCount_)
        return "";
    if (row != 0)
        return fetchCellData(column, row);
    if (preparedTable_ >= NoTable)
        return "Unknown";
    return columnName(preparedTable_, column);
}

bool TCommunicator::unprepareTableForBrowsing(TableIndex table)
{
    enter(timed_operations::UnprepareTable, {Step::Name, Step::Guard});
    const TableIndex released = preparedTable_;
    preparedTable_ = NoTable;
    if (doUnprepareTableForBrowsing(table))
        return true;
    preparedTable_ = released;
    return false;
}

// A memo that raises while it is filled writes no line.
bool TCommunicator::getInfo(TLineSink& memo)
{
    enter(timed_operations::GetInfo, {Step::Name, Step::Guard});
    startTiming();
    const bool done = doGetInfo(memo);
    stopTiming();
    return done;
}

// A test that raises writes no line.
bool TCommunicator::testConcurrentEdit(unsigned type, TLineSink& memo)
{
    enter(timed_operations::TestConcurrentEdit, {Step::Name, Step::Guard});
    startTiming();
    const bool done = doTestConcurrentEdit(type, memo);
    stopTiming();
    return done;
}

void TCommunicator::showErrors()
{
    enter(timed_operations::ShowErrors, {Step::Name, Step::Guard});
    doShowErrors();
}

bool TCommunicator::doConnect()
{
    return false;
}

void TCommunicator::doDisconnect() {}

bool TCommunicator::doCanCreateTables()
{
    return false;
}

bool TCommunicator::doCanDropTables()
{
    return false;
}

bool TCommunicator::doIsReadOnly()
{
    return false;
}

bool TCommunicator::doCreateTables()
{
    return false;
}

bool TCommunicator::doDropTables()
{
    return false;
}

bool TCommunicator::doTablesExist()
{
    return false;
}

bool TCommunicator::doGenerateData()
{
    return false;
}

bool TCommunicator::doClearData()
{
    return false;
}

bool TCommunicator::doDataExist()
{
    return false;
}

bool TCommunicator::doPrepareTableForBrowsing(TableIndex, int&, int&)
{
    return true;
}

bool TCommunicator::doUnprepareTableForBrowsing(TableIndex)
{
    return true;
}

bool TCommunicator::doGetInfo(TLineSink&)
{
    return true;
}

bool TCommunicator::doTestConcurrentEdit(unsigned, TLineSink&)
{
    return false;
}

void TCommunicator::doShowErrors()
{
    if (!lastError_.empty())
        ShowErrorBox(lastError_);
}

void TCommunicator::startTiming()
{
    duration_ = 0;
    startTime_ = clock_();
}

void TCommunicator::stopTiming()
{
    duration_ = clock_() - startTime_;
    if (durationLog_)
        durationLog_->Add(operationName_ + ": " + formatDuration(duration_));
    if (durationListener_)
        durationListener_({operationId_, operationName_, durationSeconds(duration_)});
}

void TCommunicator::setClock(std::function<TDateTime()> clock)
{
    clock_ = std::move(clock);
}
