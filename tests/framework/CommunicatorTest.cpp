/*
 * Drives TCommunicator through a layer that does no real work and checks what the base class adds
 * around each do-step: the release of a prepared table, the operation's name, the connection test,
 * the clock readings and the duration line. The layer's steps, its clock and, unless a memo is
 * given, its line sink append to one list, so comparing that list checks the order across all of
 * them. A test usually calls open() to reach a known state with an empty list, sets a flag that
 * makes a step refuse or raise, calls an operation and compares the list, the name and the
 * recorded table.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "framework/Communicator.h"
#include "framework/ErrorBox.h"
#include "framework/Texts.h"

namespace {

using Events = std::vector<std::string>;

// A memo that writes its lines into the events, among the layer's steps.
class EventLines : public TLineSink {
public:
    // Only a reference is kept, so the events must outlive the sink.
    explicit EventLines(Events& events) : events_(events) {}
    void Add(const std::string& line) override { events_.push_back("line " + line); }
    void Clear() override {}

private:
    Events& events_;
};

// A layer that records what its do-steps see: the operation's name at the
// time. Its clock records each reading, so the events show where timing
// starts and stops. It can refuse to release a table and raise in any step.
class RecordingLayer : public TCommunicator {
public:
    // The duration lines go into the calls unless a memo is given.
    explicit RecordingLayer(TLineSink* log = nullptr) : TCommunicator(log ? log : &lines)
    {
        // The clock stands still unless a do-step moves it, so a measured time is exactly what
        // stepTakes adds. The function holds this, so the layer must stay at its address.
        setClock([this] {
            calls.push_back("clock");
            return clock;
        });
    }

    // Connected with the table prepared and rows rows in it; the calls so far forgotten.
    void open(TableIndex table = NoTable, int rows = 0)
    {
        // Goes through the public operations, so the base class holds the state it would have in
        // use. With connects false this leaves a communicator that is not connected but has
        // "connect" as its last operation.
        connect();
        if (table != NoTable) {
            int columns = 0, gridRows = 0;
            // Has to be set before the call, because the prepare step passes it on to setRowCount.
            rowsToReport = rows;
            prepareTableForBrowsing(table, columns, gridRows);
        }
        // Drops the steps of the setup, so a test compares only what its own call adds.
        calls.clear();
    }

    std::string fetchCellData(int column, int row) override
    {
        // The text "cell" comes from nowhere else, so a test can tell a cell the layer delivered
        // from one the base class answered itself.
        see("fetch " + std::to_string(column) + "," + std::to_string(row));
        return "cell";
    }

    Events calls;
    // The base class gets this address before the member is constructed, so its constructor may
    // keep the pointer but not write through it.
    EventLines lines{calls};
    double clock = 100.0;
    // Added to the clock by every do-step: the time its work takes.
    double stepTakes = 0;
    // What the connect, prepare and release steps report back. The other do-steps report success
    // unless they raise.
    bool connects = true;
    bool prepares = true;
    bool releaseSucceeds = true;
    int rowsToReport = 0;
    // The do-step that raises instead of doing its work.
    std::string raiseIn;

protected:
    bool doConnect() override
    {
        // The base class has to clear connected() before this step. If it did not, the event would
        // have the other text and the comparison would fail.
        see(connected() ? "connect while connected" : "connect");
        return connects;
    }
    void doDisconnect() override { see("disconnect"); }
    bool doCanCreateTables() override { return see("canCreateTables"); }
    bool doCanDropTables() override { return see("canDropTables"); }
    bool doIsReadOnly() override { return see("isReadOnly"); }
    bool doCreateTables() override { return see("createTables"); }
    bool doDropTables() override { return see("dropTables"); }
    bool doTablesExist() override { return see("tablesExist"); }
    bool doGenerateData() override { return see("generateData"); }
    bool doClearData() override { return see("clearData"); }
    bool doDataExist() override { return see("dataExist"); }
    bool doPrepareTableForBrowsing(TableIndex table, int&, int&) override
    {
        // The two references are left alone, so the zeros a caller finds in them come from the
        // base class. The row count is set even when the step then reports failure.
        see("prepare " + std::to_string(table));
        setRowCount(rowsToReport);
        return prepares;
    }
    bool doUnprepareTableForBrowsing(TableIndex table) override
    {
        see("unprepare " + std::to_string(table));
        return releaseSucceeds;
    }
    bool doGetInfo(TLineSink&) override { return see("getInfo"); }
    bool doTestConcurrentEdit(unsigned, TLineSink&) override { return see("testConcurrentEdit"); }
    void doShowErrors() override
    {
        see("showErrors");
        // Hands on to the base class, which shows the failure it kept.
        TCommunicator::doShowErrors();
    }

private:
    bool see(const std::string& step)
    {
        // The step is recorded and its time added before it may raise, so a step that raises still
        // appears in the calls.
        calls.push_back(step + " as " + operationName());
        clock += stepTakes;
        // The whole step text is compared, so a prepare is named with its table, as in "prepare
        // 2".
        if (step == raiseIn)
            throw Exception("failure in " + step);
        return true;
    }
};

void expectNotConnected(const std::function<void()>& operation)
{
    // Both failures the helpers look for have the type ECommunicator, so the message tells them
    // apart. An exception of another type passes through and fails the test.
    try {
        operation();
        FAIL() << "no exception";
    } catch (const ECommunicator& e) {
        EXPECT_EQ(e.Message(), texts::NotConnected);
    }
}

void expectReleaseFailure(const std::function<void()>& operation)
{
    try {
        operation();
        FAIL() << "no exception";
    } catch (const ECommunicator& e) {
        EXPECT_EQ(e.Message(), texts::UnprepareFailed);
    }
}

std::string as(const char* step, const char* operation)
{
    // The same form see() writes, so expected and recorded events compare as plain text.
    return std::string(step) + " as " + operation;
}

std::string lineOf(const char* operation)
{
    // EventLines puts "line " in front. The time is zero because the clock stands still in the
    // tests that use this.
    return std::string("line ") + operation + ": 0:00:00:000";
}

}  // namespace

TEST(Communicator, NewCommunicatorHasNothingPrepared)
{
    RecordingLayer c;
    EXPECT_FALSE(c.isTablePrepared());
    EXPECT_FALSE(c.connected());
    EXPECT_EQ(c.preparedTable(), NoTable);
    EXPECT_EQ(c.rowCount(), 0);
    EXPECT_EQ(c.operationName(), "");
    EXPECT_EQ(c.lastError(), "");
}

// Each operation's steps in their order, with tellers prepared: whether it
// releases the table first, the name its do-step sees (set after the release,
// so the outer operation's), where timing starts and stops, and its line.
TEST(Communicator, EveryOperationRunsItsStepsInItsOrder)
{
    using namespace texts;
    // Tellers have the index 1. A release within another operation has a name of its own for its
    // do-step, but no clock reading and no line.
    const std::string release = as("unprepare 1", OpUnprepareTable);
    const auto timed = [](const char* step, const char* operation) {
        return Events{"clock", as(step, operation), "clock", lineOf(operation)};
    };
    // The release comes before the first clock reading, so its time is not part of the outer
    // operation's duration.
    const auto releasedThenTimed = [&](const char* step, const char* operation) {
        Events events = timed(step, operation);
        events.insert(events.begin(), release);
        return events;
    };
    struct Case {
        const char* name;
        std::function<void(TCommunicator&)> call;
        Events events;
    };
    TStringLines memo;
    int columns = 0, rows = 0;
    // With tellers prepared, only disconnect, dropTables, clearData and a new prepare release them
    // first. The questions, the cell, unprepare and showErrors are not timed and write no line.
    // Unprepare hands the layer the table it was given, here 2, although 1 is the recorded one.
    const std::vector<Case> cases = {
        {"connect", [](TCommunicator& c) { c.connect(); }, timed("connect", OpConnect)},
        {"disconnect", [](TCommunicator& c) { c.disconnect(); },
         releasedThenTimed("disconnect", OpDisconnect)},
        {"canCreateTables",
         [](TCommunicator& c) { c.canCreateTables(); },
         {as("canCreateTables", OpCanCreateTables)}},
        {"canDropTables",
         [](TCommunicator& c) { c.canDropTables(); },
         {as("canDropTables", OpCanDropTables)}},
        {"isReadOnly", [](TCommunicator& c) { c.isReadOnly(); }, {as("isReadOnly", OpIsReadOnly)}},
        {"createTables", [](TCommunicator& c) { c.createTables(); },
         timed("createTables", OpCreateTables)},
        {"dropTables", [](TCommunicator& c) { c.dropTables(); },
         releasedThenTimed("dropTables", OpDropTables)},
        {"tablesExist",
         [](TCommunicator& c) { c.tablesExist(); },
         {as("tablesExist", OpTablesExist)}},
        {"generateData", [](TCommunicator& c) { c.generateData(); },
         timed("generateData", OpGenerateData)},
        {"clearData", [](TCommunicator& c) { c.clearData(); },
         releasedThenTimed("clearData", OpClearData)},
        {"dataExist", [](TCommunicator& c) { c.dataExist(); }, {as("dataExist", OpDataExist)}},
        {"prepareTableForBrowsing",
         [&](TCommunicator& c) { c.prepareTableForBrowsing(AccountsTable, columns, rows); },
         releasedThenTimed("prepare 2", OpPrepareTable)},
        {"getCellData",
         [](TCommunicator& c) { c.getCellData(1, 1); },
         {as("fetch 1,1", OpGetCellData)}},
        {"unprepareTableForBrowsing",
         [](TCommunicator& c) { c.unprepareTableForBrowsing(AccountsTable); },
         {as("unprepare 2", OpUnprepareTable)}},
        {"getInfo", [&](TCommunicator& c) { c.getInfo(memo); }, timed("getInfo", OpGetInfo)},
        {"testConcurrentEdit", [&](TCommunicator& c) { c.testConcurrentEdit(0, memo); },
         timed("testConcurrentEdit", OpTestConcurrentEdit)},
        {"showErrors", [](TCommunicator& c) { c.showErrors(); }, {as("showErrors", OpShowErrors)}},
    };
    for (const Case& test : cases) {
        RecordingLayer c;
        // Three rows, so that the cell 1,1 lies within the row count and reaches the layer.
        c.open(TellersTable, 3);
        test.call(c);
        EXPECT_EQ(c.calls, test.events) << test.name;
    }
}

// Operations that name themselves before the connection test leave their own
// name; disconnect, dropTables and clearData fail first and leave the
// previous one. None reaches the layer or the clock.
TEST(Communicator, NotConnectedLeavesTheNameTheGuardOrderGives)
{
    struct Case {
        const char* leftName;
        std::function<void(TCommunicator&)> call;
    };
    TStringLines memo;
    int columns = 0, rows = 0;
    // The last three expect "connect", the name open() left behind. The cell asked for is in the
    // header row, which needs no layer, and still the connection is tested first.
    const std::vector<Case> cases = {
        {texts::OpCanCreateTables, [](TCommunicator& c) { c.canCreateTables(); }},
        {texts::OpCanDropTables, [](TCommunicator& c) { c.canDropTables(); }},
        {texts::OpIsReadOnly, [](TCommunicator& c) { c.isReadOnly(); }},
        {texts::OpCreateTables, [](TCommunicator& c) { c.createTables(); }},
        {texts::OpTablesExist, [](TCommunicator& c) { c.tablesExist(); }},
        {texts::OpGenerateData, [](TCommunicator& c) { c.generateData(); }},
        {texts::OpDataExist, [](TCommunicator& c) { c.dataExist(); }},
        {texts::OpGetCellData, [](TCommunicator& c) { c.getCellData(1, 0); }},
        {texts::OpUnprepareTable, [](TCommunicator& c) { c.unprepareTableForBrowsing(NoTable); }},
        {texts::OpGetInfo, [&](TCommunicator& c) { c.getInfo(memo); }},
        {texts::OpTestConcurrentEdit, [&](TCommunicator& c) { c.testConcurrentEdit(0, memo); }},
        {texts::OpShowErrors, [](TCommunicator& c) { c.showErrors(); }},
        {texts::OpPrepareTable,
         [&](TCommunicator& c) { c.prepareTableForBrowsing(TellersTable, columns, rows); }},
        {texts::OpConnect, [](TCommunicator& c) { c.disconnect(); }},
        {texts::OpConnect, [](TCommunicator& c) { c.dropTables(); }},
        {texts::OpConnect, [](TCommunicator& c) { c.clearData(); }},
    };
    for (const Case& test : cases) {
        RecordingLayer c;
        // open() then tries to connect and fails. No table is recorded, so prepareTableForBrowsing
        // has nothing to release and fails in its own connection test.
        c.connects = false;
        c.open();
        expectNotConnected([&] { test.call(c); });
        EXPECT_EQ(c.operationName(), test.leftName);
        EXPECT_TRUE(c.calls.empty()) << test.leftName;
        EXPECT_EQ(c.preparedTable(), NoTable);
    }
}

TEST(Communicator, ConnectClearsConnectedBeforeTheLayerConnects)
{
    RecordingLayer c;
    c.open();
    ASSERT_TRUE(c.connected());
    // The second connect starts from a connected state and fails, so a flag that was not cleared
    // would still say connected.
    c.connects = false;
    EXPECT_FALSE(c.connect());
    EXPECT_FALSE(c.connected());
    EXPECT_EQ(c.operationName(), texts::OpConnect);
    // The step is the plain "connect", so the layer saw the flag already cleared. A connect that
    // reports failure by its result still writes its line.
    EXPECT_EQ(c.calls, (Events{"clock", as("connect", texts::OpConnect), "clock",
                               lineOf(texts::OpConnect)}));
}

// The data operations write their line however they end; the others only
// when their do-step returns, and browsing only when it prepared the table.
// The do-step's exception reaches the caller.
TEST(Communicator, TheLineOfAnOperationThatRaisesOrFails)
{
    struct Case {
        const char* step;
        std::function<void(RecordingLayer&)> call;
        bool writesLine;
    };
    TStringLines memo;
    int columns = 0, rows = 0;
    // The step is the text to raise in. Accounts have the index 2, hence "prepare 2".
    const std::vector<Case> cases = {
        {"connect", [](RecordingLayer& c) { c.connect(); }, false},
        {"disconnect", [](RecordingLayer& c) { c.disconnect(); }, false},
        {"createTables", [](RecordingLayer& c) { c.createTables(); }, true},
        {"dropTables", [](RecordingLayer& c) { c.dropTables(); }, true},
        {"generateData", [](RecordingLayer& c) { c.generateData(); }, true},
        {"clearData", [](RecordingLayer& c) { c.clearData(); }, true},
        {"prepare 2",
         [&](RecordingLayer& c) { c.prepareTableForBrowsing(AccountsTable, columns, rows); },
         false},
        {"getInfo", [&](RecordingLayer& c) { c.getInfo(memo); }, false},
        {"testConcurrentEdit", [&](RecordingLayer& c) { c.testConcurrentEdit(1, memo); }, false},
    };
    for (const Case& test : cases) {
        TStringLines log;
        RecordingLayer c(&log);
        c.open();
        // Drops the line of the connect within open(), so what is counted belongs to the operation
        // under test.
        log.lines.clear();
        c.raiseIn = test.step;
        EXPECT_THROW(test.call(c), Exception) << test.step;
        EXPECT_EQ(log.lines.size(), test.writesLine ? 1u : 0u) << test.step;
    }

    // From here the steps report failure by their result instead of raising. The failed connect
    // and the good one write a line each and the failed prepare none, which makes two.
    TStringLines log;
    RecordingLayer c(&log);
    c.connects = false;
    EXPECT_FALSE(c.connect());
    c.connects = true;
    c.connect();
    c.prepares = false;
    EXPECT_FALSE(c.prepareTableForBrowsing(TellersTable, columns, rows));
    // The table is recorded although its preparation failed, so a later operation that releases
    // will release it.
    EXPECT_EQ(c.preparedTable(), TellersTable);
    // The memo gets the bare line, so the five characters of "line " that lineOf puts in front for
    // the events are cut off.
    EXPECT_EQ(log.lines, (std::vector<std::string>{lineOf(texts::OpConnect).substr(5),
                                                   lineOf(texts::OpConnect).substr(5)}));
}

// A question whose do-step raises is neither yes nor no: the failure is kept
// and showErrors shows it. One that is answered keeps the earlier failure.
TEST(Communicator, AQuestionThatCannotBeAnsweredKeepsItsFailure)
{
    struct Case {
        const char* step;
        // The five questions have the same signature, so one loop can ask each of them through a
        // member pointer.
        TAnswer (TCommunicator::*ask)();
    };
    const Case cases[] = {
        {"canCreateTables", &TCommunicator::canCreateTables},
        {"canDropTables", &TCommunicator::canDropTables},
        {"isReadOnly", &TCommunicator::isReadOnly},
        {"tablesExist", &TCommunicator::tablesExist},
        {"dataExist", &TCommunicator::dataExist},
    };
    std::vector<std::string> boxes;
    SetErrorBox([&](const std::string& message) { boxes.push_back(message); });
    for (const Case& test : cases) {
        boxes.clear();
        RecordingLayer c;
        c.open();
        // Each question is asked three times: answered, raising, answered again. The last answer
        // must not wipe out the failure of the second, which the box then shows.
        EXPECT_EQ((c.*test.ask)(), TAnswer::Yes) << test.step;
        c.raiseIn = test.step;
        EXPECT_EQ((c.*test.ask)(), TAnswer::Unanswered) << test.step;
        const std::string failure = std::string("failure in ") + test.step;
        EXPECT_EQ(c.lastError(), failure);
        c.raiseIn.clear();
        EXPECT_EQ((c.*test.ask)(), TAnswer::Yes) << test.step;
        c.showErrors();
        EXPECT_EQ(boxes, std::vector<std::string>{failure});
    }
    // The handler refers to the local boxes, so it must not stay in place after the test.
    SetErrorBox(nullptr);
}

TEST(Communicator, FailedReleaseRaisesAndKeepsTheTableRecorded)
{
    // 7 is a value no step writes, so it shows at the end that the failed prepare did not touch
    // the caller's variables.
    int columns = 7, rows = 7;
    // The operations that give up when the release fails. Disconnect releases too but carries on,
    // and has a test of its own.
    const std::vector<std::function<void(TCommunicator&)>> releasing = {
        [](TCommunicator& c) { c.dropTables(); },
        [](TCommunicator& c) { c.clearData(); },
        [&](TCommunicator& c) { c.prepareTableForBrowsing(AccountsTable, columns, rows); },
    };
    for (const auto& call : releasing) {
        RecordingLayer c;
        c.open(TellersTable);
        c.releaseSucceeds = false;
        expectReleaseFailure([&] { call(c); });
        EXPECT_EQ(c.preparedTable(), TellersTable);
        // The refused release is the only event: neither the operation's own step nor the clock
        // was reached.
        EXPECT_EQ(c.calls, Events{as("unprepare 1", texts::OpUnprepareTable)});
        // The outer operation sets its name only after the release, so the release's name remains.
        EXPECT_EQ(c.operationName(), texts::OpUnprepareTable);
    }
    EXPECT_EQ(columns, 7);
    EXPECT_EQ(rows, 7);
}

TEST(Communicator, DisconnectIgnoresAFailedRelease)
{
    RecordingLayer c;
    c.open(HistoryTable);
    c.releaseSucceeds = false;
    c.disconnect();
    EXPECT_EQ(c.calls.front(), as("unprepare 3", texts::OpUnprepareTable));
    // The table stays recorded although the connection is gone.
    // PrepareWhileDisconnectedFailsInTheRelease uses this to reach that state.
    EXPECT_EQ(c.preparedTable(), HistoryTable);
    EXPECT_EQ(c.operationName(), texts::OpDisconnect);
    EXPECT_FALSE(c.connected());
}

TEST(Communicator, ReleaseNameIsReplacedByTheOuterOperation)
{
    RecordingLayer c;
    c.open(TellersTable);
    // The release sets its own name on the way, and clearData sets its name after that, so the
    // last one written is the outer one.
    EXPECT_TRUE(c.clearData());
    EXPECT_EQ(c.operationName(), texts::OpClearData);
    EXPECT_EQ(c.preparedTable(), NoTable);
}

TEST(Communicator, PrepareReleasesThePreviousTableAndRecordsTheNewOne)
{
    RecordingLayer c;
    c.open(TellersTable);
    // 9 is neither a result nor a default here, so the zeros below show that both variables were
    // written.
    int columns = 9, rows = 9;
    EXPECT_TRUE(c.prepareTableForBrowsing(AccountsTable, columns, rows));
    EXPECT_EQ(c.calls.front(), as("unprepare 1", texts::OpUnprepareTable));
    EXPECT_EQ(c.preparedTable(), AccountsTable);
    EXPECT_EQ(columns, 0);
    EXPECT_EQ(rows, 0);
    EXPECT_EQ(c.operationName(), texts::OpPrepareTable);
}

// A communicator with a table recorded but no connection fails in the release
// step's own connection test.
TEST(Communicator, PrepareWhileDisconnectedFailsInTheRelease)
{
    RecordingLayer c;
    c.open(TellersTable);
    // A refused release followed by a disconnect leaves a recorded table without a connection.
    c.releaseSucceeds = false;
    c.disconnect();
    c.calls.clear();
    int columns = 0, rows = 0;
    expectNotConnected([&] { c.prepareTableForBrowsing(BranchesTable, columns, rows); });
    EXPECT_TRUE(c.calls.empty());
    // The release names itself before it tests the connection, so its name remains and prepare
    // never gets to set its own. Without a recorded table the name left would be that of prepare.
    EXPECT_EQ(c.operationName(), texts::OpUnprepareTable);
    EXPECT_EQ(c.preparedTable(), TellersTable);
}

TEST(Communicator, UnprepareReturnsToNoTableWhateverTableIsPassed)
{
    RecordingLayer c;
    c.open(TellersTable);
    // Accounts are passed while tellers are recorded; the record is cleared without comparing the
    // two.
    EXPECT_TRUE(c.unprepareTableForBrowsing(AccountsTable));
    EXPECT_EQ(c.preparedTable(), NoTable);
}

TEST(Communicator, CellRuleOrder)
{
    struct Case {
        TableIndex table;
        int column;
        int row;
        const char* text;
        bool reachesLayer;
    };
    // Each case has three rows when a table is given. Column 0 is answered first, with the row
    // number or an empty text for row 0, so row 7 gives "7" although it does not exist. Row 0 is
    // then the header. Of the rest, row 2 is within the count and goes to the layer, while row 4
    // is beyond it and stays empty.
    const Case cases[] = {
        {TellersTable, 0, 0, "", false},
        {TellersTable, 0, 7, "7", false},  // row numbers beyond rowCount too
        {TellersTable, 0, -2, "-2", false},
        {TellersTable, 4, 2, "cell", true},
        {TellersTable, 4, 4, "", false},  // beyond rowCount
        {TellersTable, 1, 2147483647, "", false},
        {TellersTable, 3, 0, "Tbalance", false},
        {HistoryTable, 6, 0, "Remark", false},
        {BranchesTable, 4, 0, "", false},  // no such column: no header
        {NoTable, 1, 0, "Unknown", false},
        {TellersTable, -5, -1, "cell", true},  // negative rows are the layer's to refuse
    };
    for (const Case& test : cases) {
        RecordingLayer c;
        c.open(test.table, 3);
        EXPECT_EQ(c.getCellData(test.column, test.row), test.text)
            << test.column << "," << test.row;
        // One event is the layer's fetch and none means that the base class answered alone. The
        // operation's name is set either way.
        EXPECT_EQ(c.calls.size(), test.reachesLayer ? 1u : 0u) << test.column << "," << test.row;
        EXPECT_EQ(c.operationName(), texts::OpGetCellData);
    }
}

TEST(Communicator, EmptyTableShowsRowNumberAndEmptyCells)
{
    RecordingLayer c;
    c.open(BranchesTable, 0);
    EXPECT_EQ(c.rowCount(), 0);
    // With no rows at all row 1 is already beyond the count, so its cell is empty, yet column 0
    // still gives its number.
    EXPECT_EQ(c.getCellData(0, 1), "1");
    EXPECT_EQ(c.getCellData(1, 1), "");
    EXPECT_TRUE(c.calls.empty());
}

TEST(Communicator, TheDurationLineShowsTheTimeTheStepTook)
{
    struct Case {
        double days;
        const char* line;
    };
    // 0.0004 days are 34.56 seconds. 1.25 days are 30 hours and show as 6:00, because whole days
    // are dropped from the line.
    const Case cases[] = {
        {0.0004, "Generování zkušebních dat: 0:00:34:560"},
        {1.25, "Generování zkušebních dat: 6:00:00:000"},
    };
    for (const Case& test : cases) {
        TStringLines log;
        log.Add("earlier line");
        RecordingLayer c(&log);
        c.open();
        // Set after open(), so that the connect takes no time and only the generation does.
        c.stepTakes = test.days;
        c.generateData();
        // The clock starts at 100, so the difference of two readings carries a small rounding
        // error.
        EXPECT_NEAR(c.duration(), test.days, 1e-9);
        // The earlier line, the line of the connect and that of the generation: the log is added
        // to and not cleared.
        ASSERT_EQ(log.lines.size(), 3u);
        EXPECT_EQ(log.lines[0], "earlier line");
        EXPECT_EQ(log.lines[2], test.line);
    }
}

TEST(Communicator, DestructorWritesNoLine)
{
    TStringLines log;
    {
        // The log is declared outside the block, because the layer writes to it through a pointer
        // and must not outlive it.
        RecordingLayer c(&log);
        c.open(AccountsTable);
        // At the end of the block the layer is still connected with accounts prepared, and the
        // lines of getting there are gone, so any line found afterwards would come from the
        // destructor.
        log.lines.clear();
    }
    EXPECT_TRUE(log.lines.empty());
}
