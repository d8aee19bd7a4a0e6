#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include <unistd.h>

#include "ado/ADOCommunicator.h"
#include "framework/ErrorBox.h"
#include "framework/Texts.h"
#include "platform/adodb/ADOCommand.h"
#include "platform/adodb/ADODataSet.h"
#include "platform/adodb/ConnectionString.h"
#include "platform/sysutils/Exception.h"
#include "tests/support/TestProviders.h"

using adodb::ConnectionString;

using zeltrin::test::queryScalar;

using zeltrin::test::ProviderTest;

namespace {

const char* const refusedLine = "2: Při změně řádku došlo k chybě - ";

bool startsWith(const std::string& text, const std::string& prefix)
{
    return text.rfind(prefix, 0) == 0;
}

TAnswer answer(bool yes)
{
    return yes ? TAnswer::Yes : TAnswer::No;
}

class ADOCommunicatorTest : public ProviderTest {
protected:
    void SetUp() override
    {
        ProviderTest::SetUp();
        communicator = std::make_unique<TADOCommunicator>(&log, connectionString());
    }
    void TearDown() override
    {
        if (communicator && communicator->connected())
            communicator->disconnect();
        communicator.reset();
    }

    void connect() { ASSERT_TRUE(communicator->connect()); }

    int count(const std::string& table, const std::string& where = "")
    {
        return std::stoi(queryScalar(connection, "SELECT COUNT(*) FROM " + table +
                                                     (where.empty() ? "" : " WHERE " + where)));
    }
    void insertTellers(int first, int last)
    {
        for (int tid = first; tid <= last; ++tid)
            execute("INSERT INTO tellers (Tid, Bid, Tbalance, Remark) VALUES (" +
                    std::to_string(tid) + ", 0, 0, 'filler')");
    }
    // The log lines that begin with the given operation name.
    int linesOf(const char* operation)
    {
        int n = 0;
        for (const std::string& line : log.lines)
            if (startsWith(line, std::string(operation) + ": "))
                ++n;
        return n;
    }

    TStringLines log;
    std::unique_ptr<TADOCommunicator> communicator;
};

}  // namespace

TEST_P(ADOCommunicatorTest, GenerateDataFillsTheThreeTables)
{
    connect();
    ASSERT_TRUE(communicator->generateData()) << communicator->lastError();
    EXPECT_EQ(count("branches"), 1);
    EXPECT_EQ(count("branches", "Bid = 0 AND Bbalance = 0 AND Remark = 'filler'"), 1);
    EXPECT_EQ(count("tellers"), 10);
    EXPECT_EQ(
        count("tellers", "Tid BETWEEN 0 AND 9 AND Bid = 0 AND Tbalance = 0 AND Remark = 'filler'"),
        10);
    EXPECT_EQ(count("accounts"), 100000);
    EXPECT_EQ(count("accounts", "Bid = 0 AND Abalance = 0 AND Remark = 'filler'"), 100000);
    EXPECT_EQ(queryScalar(connection, "SELECT MIN(Aid) FROM accounts"), "0");
    EXPECT_EQ(queryScalar(connection, "SELECT MAX(Aid) FROM accounts"), "99999");
    EXPECT_EQ(count("history"), 0);
    EXPECT_EQ(linesOf(texts::OpGenerateData), 1);
    EXPECT_EQ(communicator->dataExist(), TAnswer::Yes);
}

TEST_P(ADOCommunicatorTest, GenerateDataAtAScaleFillsEachBranch)
{
    communicator->setScale(2);
    connect();
    ASSERT_TRUE(communicator->generateData()) << communicator->lastError();
    EXPECT_EQ(count("branches"), 2);
    EXPECT_EQ(queryScalar(connection, "SELECT MAX(Bid) FROM branches"), "1");
    EXPECT_EQ(count("tellers"), 20);
    EXPECT_EQ(count("tellers", "Bid = 0 AND Tid BETWEEN 0 AND 9"), 10);
    EXPECT_EQ(count("tellers", "Bid = 1 AND Tid BETWEEN 10 AND 19"), 10);
    EXPECT_EQ(count("accounts"), 200000);
    EXPECT_EQ(count("accounts", "Bid = 0 AND Aid BETWEEN 0 AND 99999"), 100000);
    EXPECT_EQ(count("accounts", "Bid = 1 AND Aid BETWEEN 100000 AND 199999 AND Abalance = 0 "
                                "AND Remark = 'filler'"),
              100000);
    EXPECT_EQ(count("history"), 0);
    EXPECT_EQ(linesOf(texts::OpGenerateData), 1);
}

TEST_P(ADOCommunicatorTest, RejectedAccountRowRollsBackOnlyItsTable)
{
    execute("INSERT INTO accounts (Aid, Bid, Abalance, Remark) VALUES (54321, 7, 7, 'before')");
    connect();
    EXPECT_FALSE(communicator->generateData());
    EXPECT_FALSE(communicator->lastError().empty());
    EXPECT_EQ(count("branches"), 1);
    EXPECT_EQ(count("tellers"), 10);
    EXPECT_EQ(count("accounts"), 1);
    EXPECT_EQ(count("accounts", "Aid = 54321 AND Remark = 'before'"), 1);
    EXPECT_EQ(linesOf(texts::OpGenerateData), 1);
}

TEST_P(ADOCommunicatorTest, RejectedTellerRowLeavesAccountsUntouched)
{
    insertTellers(3, 3);
    connect();
    EXPECT_FALSE(communicator->generateData());
    EXPECT_EQ(count("branches"), 1);
    EXPECT_EQ(count("tellers"), 1);
    EXPECT_EQ(count("accounts"), 0);
}

TEST_P(ADOCommunicatorTest, TableAndDataChecksLookOnlyAtBranches)
{
    struct Case {
        const char* name;
        std::vector<std::string> setup;
        bool tables;
        bool data;
    };
    const std::vector<Case> cases = {
        {"empty", {}, true, false},
        {"others filled, branches empty",
         {"INSERT INTO tellers (Tid, Bid, Tbalance, Remark) VALUES (1, 0, 0, 'x')"},
         true,
         false},
        {"one branch",
         {"INSERT INTO branches (Bid, Bbalance, Remark) VALUES (0, 0, 'x')"},
         true,
         true},
        {"others missing",
         {"DROP TABLE tellers", "DROP TABLE accounts", "DROP TABLE history"},
         true,
         true},
        {"branches missing", {"DROP TABLE branches"}, false, false},
    };
    connect();
    for (const Case& c : cases) {
        for (const std::string& sql : c.setup)
            execute(sql);
        EXPECT_EQ(communicator->tablesExist(), answer(c.tables)) << c.name;
        EXPECT_EQ(communicator->dataExist(), answer(c.data)) << c.name;
    }
    EXPECT_TRUE(log.lines.size() == 1u) << "only the connection is timed";
}

TEST_P(ADOCommunicatorTest, ClearDataEmptiesAllTablesOrStopsAtTheFirstFailure)
{
    connect();
    EXPECT_TRUE(communicator->clearData());
    insertTellers(0, 2);
    execute("INSERT INTO history (Tid, Bid, Aid, Delta, Remark) VALUES (1, 0, 1, 5, 'h')");
    EXPECT_TRUE(communicator->clearData());
    EXPECT_EQ(count("tellers"), 0);
    EXPECT_EQ(count("history"), 0);

    insertTellers(0, 2);
    execute("DROP TABLE history");
    EXPECT_FALSE(communicator->clearData());
    EXPECT_EQ(count("tellers"), 3);
    EXPECT_EQ(linesOf(texts::OpClearData), 3);
}

TEST_P(ADOCommunicatorTest, CreateAndDropAreRefusedButTimed)
{
    connect();
    execute("INSERT INTO branches (Bid, Bbalance, Remark) VALUES (0, 0, 'x')");
    EXPECT_FALSE(communicator->createTables());
    EXPECT_FALSE(communicator->dropTables());
    EXPECT_EQ(communicator->canCreateTables(), TAnswer::No);
    EXPECT_EQ(communicator->canDropTables(), TAnswer::No);
    EXPECT_EQ(communicator->isReadOnly(), TAnswer::No);
    EXPECT_EQ(linesOf(texts::OpCreateTables), 1);
    EXPECT_EQ(linesOf(texts::OpDropTables), 1);
    EXPECT_EQ(log.lines.size(), 3u);
    EXPECT_EQ(count("branches"), 1);
}

TEST_P(ADOCommunicatorTest, PreparedTableCountsAndCells)
{
    struct Case {
        TableIndex table;
        int columns;
    };
    const Case cases[] = {
        {BranchesTable, 4}, {TellersTable, 5}, {AccountsTable, 5}, {HistoryTable, 7}};
    insertTellers(0, 4);
    connect();
    for (const Case& c : cases) {
        int columns = 0, rows = 0;
        ASSERT_TRUE(communicator->prepareTableForBrowsing(c.table, columns, rows)) << c.table;
        EXPECT_EQ(columns, c.columns);
        const int expectedRows = c.table == TellersTable ? 5 : 0;
        EXPECT_EQ(rows, expectedRows + 1);
        EXPECT_EQ(communicator->rowCount(), expectedRows);
        EXPECT_EQ(communicator->preparedTable(), c.table);
    }
    EXPECT_EQ(linesOf(texts::OpPrepareTable), 4);
    EXPECT_EQ(log.lines.size(), 5u);

    int columns = 0, rows = 0;
    ASSERT_TRUE(communicator->prepareTableForBrowsing(TellersTable, columns, rows));
    // Record numbers forward, backward and repeated.
    for (int row : {1, 5, 2, 2, 4, 1}) {
        EXPECT_EQ(communicator->fetchCellData(1, row), std::to_string(row - 1));
        EXPECT_EQ(communicator->getCellData(4, row), "filler");
    }
    EXPECT_EQ(communicator->getCellData(1, 0), "Tid");
    for (auto [column, row] : {std::pair{0, 1}, {1, 0}, {-1, 1}, {1, -1}, {1, 6}})
        EXPECT_EQ(communicator->fetchCellData(column, row), "Error") << column << "," << row;
}

// The grid asks the same cells of either cursor and gets the same texts, over
// more rows than one fetch brings.
TEST_P(ADOCommunicatorTest, BothCursorsShowTheSameCells)
{
    insertTellers(0, 600);
    connect();
    const std::vector<std::pair<int, int>> cells = {{1, 1}, {4, 601}, {2, 300}, {1, 299},
                                                    {3, 2}, {1, 600}, {4, 257}, {1, 256},
                                                    {0, 5}, {1, 0},   {1, 602}, {1, -1}};
    std::vector<std::vector<std::string>> shown;
    for (const bool onServer : {false, true}) {
        SCOPED_TRACE(onServer ? "server" : "client");
        communicator->setBrowsesOnServer(onServer);
        const std::size_t lines = log.lines.size();
        int columns = 0, rows = 0;
        ASSERT_TRUE(communicator->prepareTableForBrowsing(TellersTable, columns, rows));
        EXPECT_EQ(columns, 5);
        EXPECT_EQ(rows, 602);
        EXPECT_EQ(log.lines.size(), lines + 1);
        std::vector<std::string> texts;
        for (const auto [column, row] : cells)
            texts.push_back(communicator->getCellData(column, row));
        EXPECT_EQ(communicator->fetchCellData(1, 602), "Error");
        EXPECT_EQ(communicator->fetchCellData(0, 1), "Error");
        shown.push_back(texts);
        EXPECT_TRUE(communicator->unprepareTableForBrowsing(TellersTable));
    }
    EXPECT_EQ(shown[1], shown[0]);
    EXPECT_EQ(shown[0][1], "filler");
    EXPECT_EQ(shown[0][3], "298");

    // A count that fails on the server cursor answers false without a line.
    execute("DROP TABLE accounts");
    const std::size_t lines = log.lines.size();
    int columns = 0, rows = 0;
    EXPECT_FALSE(communicator->prepareTableForBrowsing(AccountsTable, columns, rows));
    EXPECT_EQ(rows, 0);
    EXPECT_FALSE(communicator->lastError().empty());
    EXPECT_EQ(log.lines.size(), lines);
}

TEST_P(ADOCommunicatorTest, EmptyTableHasOneGridRowAndNoCell)
{
    connect();
    int columns = 0, rows = 0;
    ASSERT_TRUE(communicator->prepareTableForBrowsing(AccountsTable, columns, rows));
    EXPECT_EQ(rows, 1);
    EXPECT_EQ(communicator->rowCount(), 0);
    EXPECT_EQ(communicator->fetchCellData(1, 1), "Error");
    EXPECT_EQ(communicator->getCellData(1, 1), "");
    EXPECT_TRUE(communicator->unprepareTableForBrowsing(AccountsTable));
    EXPECT_TRUE(communicator->unprepareTableForBrowsing(AccountsTable));
    EXPECT_FALSE(communicator->isTablePrepared());
}

TEST_P(ADOCommunicatorTest, FailedCountKeepsTheTableRecordedWithoutALogLine)
{
    insertTellers(0, 1);
    connect();
    int columns = 0, rows = 0;
    ASSERT_TRUE(communicator->prepareTableForBrowsing(TellersTable, columns, rows));
    execute("DROP TABLE accounts");
    const std::size_t lines = log.lines.size();
    EXPECT_FALSE(communicator->prepareTableForBrowsing(AccountsTable, columns, rows));
    EXPECT_EQ(columns, 5);
    EXPECT_EQ(rows, 0);
    EXPECT_EQ(communicator->rowCount(), 2);
    EXPECT_EQ(communicator->preparedTable(), AccountsTable);
    EXPECT_EQ(log.lines.size(), lines);

    EXPECT_FALSE(communicator->prepareTableForBrowsing(NoTable, columns, rows));
    EXPECT_EQ(columns, 0);
}

TEST_P(ADOCommunicatorTest, ConflictTestReportsTheRefusedSecondPost)
{
    insertTellers(0, 9);
    connect();
    for (unsigned type : {0u, 1u}) {
        TStringLines memo;
        memo.Add("old line");
        ASSERT_TRUE(communicator->testConcurrentEdit(type, memo)) << type;
        const std::vector<std::string> expected = {
            "Vytváření příkazů",
            type == 0 ? "1: Vybrání řádku tabulky tellers kde Tid=1"
                      : "1: Vybrání všech řádků tabulky tellers",
            "2: Vybrání řádku tabulky tellers kde Tid=1",
            "1: Přemístění kurzoru na řádek s Tid=1",
            "2: Přemístění kurzoru na řádek s Tid=1",
            "1: Měním řádek ...",
            "1: Řádek změněn",
            "2: Měním řádek ...",
            refusedLine,
            "Uvolnění příkazů",
        };
        ASSERT_EQ(memo.lines.size(), expected.size()) << type;
        for (std::size_t i = 0; i < expected.size(); ++i) {
            if (i == 8) {
                EXPECT_TRUE(startsWith(memo.lines[i], refusedLine)) << memo.lines[i];
                EXPECT_GT(memo.lines[i].size(), std::string(refusedLine).size());
            } else {
                EXPECT_EQ(memo.lines[i], expected[i]) << type << " line " << i;
            }
        }
        EXPECT_EQ(count("tellers", "Remark = 'filler'"), 10);
        EXPECT_EQ(count("tellers"), 10);
    }
    EXPECT_EQ(linesOf(texts::OpTestConcurrentEdit), 2);
}

TEST_P(ADOCommunicatorTest, ConflictTestFailuresEndWithoutADurationLine)
{
    struct Case {
        const char* name;
        unsigned type;
        std::vector<std::string> setup;
        std::vector<std::string> memo;
    };
    const std::vector<Case> cases = {
        {"unknown type", 2, {}, {"Vytváření příkazů", "Uvolnění příkazů"}},
        {"no row Tid=1",
         0,
         {"INSERT INTO tellers (Tid, Bid, Tbalance, Remark) VALUES (0, 0, 0, 'zero')"},
         {"Vytváření příkazů", "1: Vybrání řádku tabulky tellers kde Tid=1",
          "2: Vybrání řádku tabulky tellers kde Tid=1", "1: Přemístění kurzoru na řádek s Tid=1",
          "2: Přemístění kurzoru na řádek s Tid=1", "Uvolnění příkazů"}},
        {"missing tellers",
         0,
         {"DROP TABLE tellers"},
         {"Vytváření příkazů", "1: Vybrání řádku tabulky tellers kde Tid=1",
          "2: Vybrání řádku tabulky tellers kde Tid=1", "Uvolnění příkazů"}},
    };
    connect();
    for (const Case& c : cases) {
        for (const std::string& sql : c.setup)
            execute(sql);
        TStringLines memo;
        EXPECT_THROW(communicator->testConcurrentEdit(c.type, memo), Exception) << c.name;
        EXPECT_EQ(memo.lines, c.memo) << c.name;
        if (c.setup.size() == 1 && startsWith(c.setup[0], "INSERT")) {
            EXPECT_EQ(count("tellers"), 1) << c.name;
            EXPECT_EQ(queryScalar(connection, "SELECT Remark FROM tellers"), "zero") << c.name;
        }
    }
    EXPECT_EQ(linesOf(texts::OpTestConcurrentEdit), 0);
    EXPECT_EQ(communicator->getCellData(0, 3), "3") << "the communicator goes on";
}

TEST_P(ADOCommunicatorTest, ConnectUsesAStringWithSemicolonWithoutThePrompt)
{
    int prompts = 0;
    TADOCommunicator prompting(&log, connectionString(), [&](const std::string& initial) {
        ++prompts;
        return initial;
    });
    ASSERT_TRUE(prompting.connect());
    EXPECT_EQ(prompts, 0);
    EXPECT_FALSE(prompting.connectionStringChanged());
    prompting.disconnect();
    ASSERT_EQ(log.lines.size(), 2u);
    EXPECT_TRUE(startsWith(log.lines[0], std::string(texts::OpConnect) + ": "));
    EXPECT_TRUE(startsWith(log.lines[1], std::string(texts::OpDisconnect) + ": "));
}

TEST_P(ADOCommunicatorTest, ConnectCompletesAStringWithoutSemicolonInThePrompt)
{
    struct Case {
        const char* name;
        std::string initial;
        bool confirm;  // the prompt returns the data source; otherwise its initial string
        bool connects;
        bool changed;
    };
    const std::string providerOnly =
        "Provider=" + ConnectionString::parse(connectionString()).get("Provider").value();
    const std::vector<Case> cases = {
        {"confirmed", providerOnly, true, true, true},
        {"cancelled", providerOnly, false, false, true},
        {"empty, cancelled", "", false, false, false},
    };
    for (const Case& c : cases) {
        TStringLines lines;
        std::string seen = "none";
        TADOCommunicator prompted(&lines, c.initial, [&](const std::string& initial) {
            seen = initial;
            return c.confirm ? connectionString() : initial;
        });
        EXPECT_EQ(prompted.connect(), c.connects) << c.name;
        EXPECT_EQ(seen, c.initial) << c.name;
        EXPECT_EQ(prompted.connectionStringChanged(), c.changed) << c.name;
        EXPECT_EQ(prompted.connectionString(), c.confirm ? connectionString() : c.initial)
            << c.name;
        EXPECT_EQ(lines.lines.size(), 1u) << c.name;
        if (prompted.connected())
            prompted.disconnect();
    }
}

TEST_P(ADOCommunicatorTest, InfoReplacesTheMemo)
{
    connect();
    TStringLines memo;
    memo.Add("a");
    memo.Add("b");
    EXPECT_TRUE(communicator->getInfo(memo));
    EXPECT_EQ(memo.lines, std::vector<std::string>{"Není dostupné"});
    EXPECT_EQ(linesOf(texts::OpGetInfo), 1);
}

TEST_P(ADOCommunicatorTest, DestroyingAConnectedCommunicatorClosesItQuietly)
{
    connect();
    int columns = 0, rows = 0;
    ASSERT_TRUE(communicator->prepareTableForBrowsing(BranchesTable, columns, rows));
    const std::size_t lines = log.lines.size();
    communicator.reset();
    EXPECT_EQ(log.lines.size(), lines);
}

TEST_P(ADOCommunicatorTest, FailuresAreShownWithTheDataSourcesOwnMessage)
{
    struct Case {
        const char* name;
        std::string setup;
        bool (TADOCommunicator::*operation)();
        std::string mentions;  // the object the data source names
    };
    const std::vector<Case> cases = {
        {"generation on a taken teller id",
         "INSERT INTO tellers (Tid, Bid, Tbalance, Remark) VALUES (3, 0, 0, 'x')",
         &TADOCommunicator::generateData,
         provider().dialect == "mariadb" ? std::string(provider().quirks.duplicateKeyWording)
                                         : "tellers"},
        {"clearing without history", "DROP TABLE history", &TADOCommunicator::clearData, "history"},
    };
    std::vector<std::string> boxes;
    SetErrorBox([&boxes](const std::string& message) { boxes.push_back(message); });
    connect();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        boxes.clear();
        execute(c.setup);
        EXPECT_FALSE((communicator.get()->*c.operation)());
        communicator->showErrors();
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0], communicator->lastError());
        EXPECT_NE(boxes[0].find(c.mentions), std::string::npos) << boxes[0];
    }
    SetErrorBox(nullptr);
}

TEST_P(ADOCommunicatorTest, RefusedTableOperationsShowNoStaleMessage)
{
    std::vector<std::string> boxes;
    SetErrorBox([&boxes](const std::string& message) { boxes.push_back(message); });
    execute("DROP TABLE history");
    connect();
    EXPECT_FALSE(communicator->clearData());
    EXPECT_FALSE(communicator->createTables());
    communicator->showErrors();
    EXPECT_FALSE(communicator->dropTables());
    communicator->showErrors();
    EXPECT_TRUE(boxes.empty());
    SetErrorBox(nullptr);
}

TEST_P(ADOCommunicatorTest, GenerationTellsTheRowsWrittenOfEachTable)
{
    struct Step {
        TableIndex table;
        long long done;
        long long total;
    };
    std::vector<Step> steps;
    communicator->setProgress([&steps](TableIndex table, long long done, long long total) {
        steps.push_back({table, done, total});
    });
    connect();
    ASSERT_TRUE(communicator->generateData()) << communicator->lastError();
    const auto of = [&steps](TableIndex table) {
        std::vector<long long> done;
        for (const Step& step : steps)
            if (step.table == table)
                done.push_back(step.done);
        return done;
    };
    EXPECT_EQ(of(BranchesTable), (std::vector<long long>{0, 1}));
    EXPECT_EQ(of(TellersTable), (std::vector<long long>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
    const std::vector<long long> accounts = of(AccountsTable);
    ASSERT_EQ(accounts.size(), 101u);
    for (std::size_t i = 0; i < accounts.size(); ++i)
        EXPECT_EQ(accounts[i], 1000 * static_cast<long long>(i));
    for (const Step& step : steps)
        EXPECT_EQ(step.total, step.table == BranchesTable  ? 1
                              : step.table == TellersTable ? 10
                                                           : 100000);
    EXPECT_EQ(steps.front().table, BranchesTable);
    EXPECT_EQ(steps.back().table, AccountsTable);
    EXPECT_EQ(linesOf(texts::OpGenerateData), 1);
}

// A question the data source cannot answer is not a "no": a session the
// server ended leaves the questions unanswered, with the server's message
// kept and shown. Over libpq the session is found by its application name.
TEST_P(ADOCommunicatorTest, ALostConnectionLeavesTheQuestionsUnanswered)
{
    if (!startsWith(provider().name, "PostgreSQL"))
        GTEST_SKIP() << "ends a PostgreSQL session over libpq";
    const std::string name = "zeltrin_lost_" + std::to_string(getpid());
    ConnectionString named = ConnectionString::parse(connectionString());
    named.set("application_name", name);
    TADOCommunicator lost(&log, named.toString());
    ASSERT_TRUE(lost.connect()) << lost.lastError();
    EXPECT_EQ(lost.tablesExist(), TAnswer::Yes);
    execute("SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE application_name = '" +
            name + "'");

    std::vector<std::string> boxes;
    SetErrorBox([&boxes](const std::string& message) { boxes.push_back(message); });
    EXPECT_EQ(lost.tablesExist(), TAnswer::Unanswered);
    EXPECT_NE(lost.lastError().find("terminat"), std::string::npos) << lost.lastError();
    lost.showErrors();
    EXPECT_EQ(boxes, std::vector<std::string>{lost.lastError()});
    EXPECT_EQ(lost.dataExist(), TAnswer::Unanswered);
    EXPECT_EQ(lost.isReadOnly(), TAnswer::Unanswered);
    SetErrorBox(nullptr);
    lost.disconnect();
}

INSTANTIATE_TEST_SUITE_P(Providers, ADOCommunicatorTest,
                         testing::ValuesIn(zeltrin::test::testProviders()),
                         zeltrin::test::providerName);

TEST(ADOCommunicator, FailedConnectWritesItsLineAndStaysDisconnected)
{
    TStringLines log;
    TADOCommunicator c(&log, "Provider=NoSuchProvider;Data Source=x");
    EXPECT_FALSE(c.connect());
    EXPECT_FALSE(c.connected());
    EXPECT_EQ(log.lines.size(), 1u);
    EXPECT_NE(c.lastError().find("NoSuchProvider"), std::string::npos);
    EXPECT_THROW(c.generateData(), ECommunicator);
    EXPECT_EQ(log.lines.size(), 1u);
}

// A data source opened read-only says so, and a generation on it fails with
// the engine's refusal.
TEST(ADOCommunicator, AReadOnlySQLiteFileIsReadOnly)
{
    const zeltrin::test::TestDataSource source(zeltrin::test::testProviders().front());
    ConnectionString properties = ConnectionString::parse(source.connectionString());
    properties.set("Mode", "ReadOnly");
    TStringLines log;
    TADOCommunicator c(&log, properties.toString());
    ASSERT_TRUE(c.connect());
    EXPECT_EQ(c.isReadOnly(), TAnswer::Yes);
    EXPECT_FALSE(c.generateData());
    EXPECT_NE(c.lastError().find("readonly"), std::string::npos) << c.lastError();
    c.disconnect();
}

TEST(ADOCommunicator, ListProvidersAppends)
{
    std::vector<std::string> list{"earlier"};
    EXPECT_TRUE(TADOCommunicator::listProviders(list));
    ASSERT_GE(list.size(), 2u);
    EXPECT_EQ(list[0], "earlier");
    EXPECT_NE(std::find(list.begin(), list.end(), "SQLite"), list.end());
}
