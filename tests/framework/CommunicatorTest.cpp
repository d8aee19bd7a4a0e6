#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "framework/Communicator.h"

namespace {

// A layer that records the calls that reach it and can refuse to release a table.
class RecordingLayer : public TCommunicator {
public:
    explicit RecordingLayer(TLineSink* log = nullptr) : TCommunicator(nullptr, log) {}

    std::string fetchCellData(int column, int row) override
    {
        calls.push_back("fetch " + std::to_string(column) + "," + std::to_string(row));
        return "cell";
    }
    bool unprepareTableForBrowsing(TableIndex table) override
    {
        calls.push_back("unprepare " + std::to_string(table));
        if (!releaseSucceeds)
            return false;
        return TCommunicator::unprepareTableForBrowsing(table);
    }

    std::vector<std::string> calls;
    bool releaseSucceeds = true;
};

void expectNotConnected(const std::function<void()>& operation)
{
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

}  // namespace

TEST(Communicator, NewCommunicatorHasNothingPrepared)
{
    RecordingLayer c;
    EXPECT_FALSE(c.isTablePrepared());
    EXPECT_FALSE(c.connected);
    EXPECT_EQ(c.preparedTable, NoTable);
    EXPECT_EQ(c.rowCount, 0);
    EXPECT_EQ(c.operationName, "");
}

// Operations that name themselves before the connection test leave their own
// name; disconnect, dropTables and clearData fail first and leave the previous one.
TEST(Communicator, NotConnectedLeavesTheNameTheGuardOrderGives)
{
    struct Case {
        const char* leftName;
        std::function<void(TCommunicator&)> call;
    };
    TStringLines memo;
    int columns = 0, rows = 0;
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
        {"previous", [](TCommunicator& c) { c.disconnect(); }},
        {"previous", [](TCommunicator& c) { c.dropTables(); }},
        {"previous", [](TCommunicator& c) { c.clearData(); }},
    };
    for (const Case& test : cases) {
        TStringLines log;
        RecordingLayer c(&log);
        c.operationName = "previous";
        expectNotConnected([&] { test.call(c); });
        EXPECT_EQ(c.operationName, test.leftName);
        EXPECT_TRUE(log.lines.empty());
        EXPECT_EQ(c.preparedTable, NoTable);
        for (const std::string& call : c.calls)
            EXPECT_NE(call.rfind("fetch", 0), 0u) << call;
    }
}

TEST(Communicator, ConnectNamesItselfAndClearsConnected)
{
    RecordingLayer c;
    c.connected = true;
    EXPECT_FALSE(c.connect());
    EXPECT_FALSE(c.connected);
    EXPECT_EQ(c.operationName, texts::OpConnect);
}

TEST(Communicator, FailedReleaseRaisesAndKeepsTheTableRecorded)
{
    int columns = 7, rows = 7;
    const std::vector<std::function<void(TCommunicator&)>> releasing = {
        [](TCommunicator& c) { c.dropTables(); },
        [](TCommunicator& c) { c.clearData(); },
        [&](TCommunicator& c) { c.prepareTableForBrowsing(AccountsTable, columns, rows); },
    };
    for (const auto& call : releasing) {
        RecordingLayer c;
        c.connected = true;
        c.preparedTable = TellersTable;
        c.releaseSucceeds = false;
        c.operationName = "previous";
        expectReleaseFailure([&] { call(c); });
        EXPECT_EQ(c.preparedTable, TellersTable);
        EXPECT_EQ(c.calls, std::vector<std::string>{"unprepare 1"});
        EXPECT_EQ(c.operationName, "previous");
    }
    EXPECT_EQ(columns, 7);
    EXPECT_EQ(rows, 7);
}

TEST(Communicator, DisconnectIgnoresAFailedRelease)
{
    RecordingLayer c;
    c.connected = true;
    c.preparedTable = HistoryTable;
    c.releaseSucceeds = false;
    c.disconnect();
    EXPECT_EQ(c.calls, std::vector<std::string>{"unprepare 3"});
    EXPECT_EQ(c.preparedTable, HistoryTable);
    EXPECT_EQ(c.operationName, texts::OpDisconnect);
}

TEST(Communicator, ReleaseNameIsReplacedByTheOuterOperation)
{
    RecordingLayer c;
    c.connected = true;
    c.preparedTable = TellersTable;
    EXPECT_FALSE(c.clearData());
    EXPECT_EQ(c.operationName, texts::OpClearData);
    EXPECT_EQ(c.preparedTable, NoTable);
}

TEST(Communicator, PrepareReleasesThePreviousTableAndRecordsTheNewOne)
{
    RecordingLayer c;
    c.connected = true;
    c.preparedTable = TellersTable;
    int columns = 9, rows = 9;
    EXPECT_TRUE(c.prepareTableForBrowsing(AccountsTable, columns, rows));
    EXPECT_EQ(c.calls, std::vector<std::string>{"unprepare 1"});
    EXPECT_EQ(c.preparedTable, AccountsTable);
    EXPECT_EQ(columns, 0);
    EXPECT_EQ(rows, 0);
    EXPECT_EQ(c.operationName, texts::OpPrepareTable);
}

// A communicator with a table recorded but no connection fails in the release
// step's own connection test.
TEST(Communicator, PrepareWhileDisconnectedFailsInTheRelease)
{
    RecordingLayer c;
    c.preparedTable = TellersTable;
    int columns = 0, rows = 0;
    expectNotConnected([&] { c.prepareTableForBrowsing(BranchesTable, columns, rows); });
    EXPECT_EQ(c.calls, std::vector<std::string>{"unprepare 1"});
    EXPECT_EQ(c.operationName, texts::OpUnprepareTable);
    EXPECT_EQ(c.preparedTable, TellersTable);
}

TEST(Communicator, UnprepareReturnsToNoTableWhateverTableIsPassed)
{
    RecordingLayer c;
    c.connected = true;
    c.preparedTable = TellersTable;
    EXPECT_TRUE(c.unprepareTableForBrowsing(AccountsTable));
    EXPECT_EQ(c.preparedTable, NoTable);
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
        c.connected = true;
        c.rowCount = 3;
        c.preparedTable = test.table;
        EXPECT_EQ(c.getCellData(test.column, test.row), test.text)
            << test.column << "," << test.row;
        EXPECT_EQ(c.calls.size(), test.reachesLayer ? 1u : 0u) << test.column << "," << test.row;
        EXPECT_EQ(c.operationName, texts::OpGetCellData);
    }
}

TEST(Communicator, EmptyTableShowsRowNumberAndEmptyCells)
{
    RecordingLayer c;
    c.connected = true;
    c.preparedTable = BranchesTable;
    c.rowCount = 0;
    EXPECT_EQ(c.getCellData(0, 1), "1");
    EXPECT_EQ(c.getCellData(1, 1), "");
    EXPECT_TRUE(c.calls.empty());
}

TEST(Communicator, StopTimingAppendsTheDurationLine)
{
    struct Case {
        double days;
        const char* line;
    };
    const Case cases[] = {
        {0.0004, "Generování zkušebních dat: 0:00:34:560"},
        {1.25, "Generování zkušebních dat: 6:00:00:000"},
    };
    for (const Case& test : cases) {
        TStringLines log;
        log.Add("earlier line");
        RecordingLayer c(&log);
        c.connected = true;
        double clock = 100.0;
        c.setClock([&] { return clock; });
        c.generateData();
        c.startTiming();
        EXPECT_EQ(c.duration, 0.0);
        clock += test.days;
        c.stopTiming();
        EXPECT_NEAR(c.duration, test.days, 1e-9);
        ASSERT_EQ(log.lines.size(), 2u);
        EXPECT_EQ(log.lines[0], "earlier line");
        EXPECT_EQ(log.lines[1], test.line);
    }
}

TEST(Communicator, DestructorDisconnectsThroughTheBaseWithoutALogLine)
{
    TStringLines log;
    {
        RecordingLayer c(&log);
        c.connected = true;
        c.preparedTable = AccountsTable;
    }
    EXPECT_TRUE(log.lines.empty());
}
