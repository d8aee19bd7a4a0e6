#include "ado/ADOCommunicator.h"

#include <algorithm>
#include <exception>
#include <initializer_list>

#include "framework/ErrorBox.h"
#include "platform/adodb/ADOCommand.h"
#include "platform/adodb/ADOConnection.h"
#include "platform/adodb/ADODataSet.h"
#include "platform/adodb/Providers.h"

using adodb::GetProviderNames;
using adodb::PromptDataSource;
using adodb::TADOCommand;
using adodb::TADOConnection;
using adodb::TADODataSet;
using adodb::TParameter;

namespace {

constexpr const char* filler = "filler";
constexpr const char* conflictValue = "11111111";

// Puts the names into the "%s" markers of a pattern, left to right.
std::string fill(const char* pattern, std::initializer_list<std::string> names)
{
    std::string text;
    auto name = names.begin();
    for (const char* p = pattern; *p; ++p) {
        if (p[0] == '%' && p[1] == 's' && name != names.end()) {
            text += *name++;
            ++p;
        } else {
            text += *p;
        }
    }
    return text;
}

std::string countStatement(const std::string& table)
{
    return fill("SELECT COUNT(*) FROM %s", {table});
}

// Writes the duration line however the operation ends once timing has started.
class TimingScope {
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

}  // namespace

TADOCommunicator::TADOCommunicator(void* owner, TLineSink* log,
                                   const std::string& connectionString_)
    : TCommunicator(owner, log), connectionString(connectionString_)
{
    connection = std::make_unique<TADOConnection>();
    command = std::make_unique<TADOCommand>();
    command->SetConnection(connection.get());
    dataSet = std::make_unique<TADODataSet>();
    dataSet->SetConnection(connection.get());
}

TADOCommunicator::~TADOCommunicator() = default;

bool TADOCommunicator::connect()
{
    TCommunicator::connect();
    startTiming();
    connectionStringChanged = false;
    if (connectionString.find(';') == std::string::npos) {
        std::string completed = PromptDataSource(nullptr, connectionString);
        if (!completed.empty()) {
            connectionString = std::move(completed);
            connectionStringChanged = true;
        }
    }
    connection->SetConnectionString(connectionString);
    connection->SetLoginPrompt(false);
    try {
        connection->Open();
    } catch (const Exception& e) {
        lastError_ = e.Message();
        stopTiming();
        return false;
    }
    connected = true;
    stopTiming();
    return true;
}

void TADOCommunicator::disconnect()
{
    TCommunicator::disconnect();
    startTiming();
    connection->Close();
    connected = false;
    stopTiming();
}

bool TADOCommunicator::canCreateTables()
{
    TCommunicator::canCreateTables();
    return false;
}

bool TADOCommunicator::canDropTables()
{
    TCommunicator::canDropTables();
    return false;
}

bool TADOCommunicator::isReadOnly()
{
    TCommunicator::isReadOnly();
    try {
        return connection->IsReadOnly();
    } catch (const Exception& e) {
        lastError_ = e.Message();
        return false;
    }
}

// The layer cannot create or drop tables: the refusal has no message of a data source.
bool TADOCommunicator::createTables()
{
    TCommunicator::createTables();
    TimingScope timing(*this);
    lastError_.clear();
    return false;
}

bool TADOCommunicator::dropTables()
{
    TCommunicator::dropTables();
    TimingScope timing(*this);
    lastError_.clear();
    return false;
}

bool TADOCommunicator::tablesExist()
{
    TCommunicator::tablesExist();
    try {
        command->SetCommandText(countStatement(texts::Branches));
        command->Execute();
        return true;
    } catch (const Exception& e) {
        lastError_ = e.Message();
        return false;
    }
}

bool TADOCommunicator::generateData()
{
    using namespace texts;
    TCommunicator::generateData();
    TimingScope timing(*this);
    return fillTable(BranchesTable,
                     fill("INSERT INTO %s (%s, %s, %s) VALUES (:a, :b, :c)",
                          {Branches, Bid, Bbalance, Remark}),
                     scale, 0) &&
           fillTable(TellersTable,
                     fill("INSERT INTO %s (%s, %s, %s, %s) VALUES (:a, :b, :c, :d)",
                          {Tellers, Tid, Bid, Tbalance, Remark}),
                     scale * tpcb::TellersPerBranch, tpcb::TellersPerBranch) &&
           fillTable(AccountsTable,
                     fill("INSERT INTO %s (%s, %s, %s, %s) VALUES (?, ?, ?, ?)",
                          {Accounts, Aid, Bid, Abalance, Remark}),
                     scale * tpcb::AccountsPerBranch, tpcb::AccountsPerBranch);
}

// One table in one transaction through one prepared statement. Rows of a branch
// carry no branch column; other rows carry their branch number after the id.
// Progress is told at the start, at every hundredth of the rows and at the end.
bool TADOCommunicator::fillTable(TableIndex table, const std::string& statement, std::uint32_t rows,
                                 std::uint32_t rowsPerBranch)
{
    const std::uint32_t step = std::max<std::uint32_t>(1, rows / 100);
    if (progress)
        progress(table, 0, rows);
    try {
        // Inside: a BEGIN that waits for a write lock can fail like any statement.
        connection->BeginTrans();
        command->SetCommandText(statement);
        command->SetPrepared(true);
        // The command keeps its values from one execution to the next: the
        // balance and the remark, the same in every row, are set once.
        const int balance = rowsPerBranch ? 2 : 1;
        command->Parameters(balance).SetValue(std::int32_t{0});
        command->Parameters(balance + 1).SetValue(filler);
        TParameter& id = command->Parameters(0);
        TParameter* branch = rowsPerBranch ? &command->Parameters(1) : nullptr;
        for (std::uint32_t i = 0; i < rows; ++i) {
            id.SetValue(i);
            if (branch)
                branch->SetValue(i / rowsPerBranch);
            command->Execute();
            if (progress && ((i + 1) % step == 0 || i + 1 == rows))
                progress(table, i + 1, rows);
        }
        command->SetPrepared(false);
        command->SetCommandText("");
        connection->CommitTrans();
        return true;
    } catch (const Exception& e) {
        lastError_ = e.Message();
        // The statement's failure is the one to report: a failed rollback (the
        // engine may have ended the transaction already) must not replace it.
        try {
            if (connection->InTransaction())
                connection->RollbackTrans();
        } catch (const Exception&) {
        }
        return false;
    }
}

bool TADOCommunicator::clearData()
{
    TCommunicator::clearData();
    TimingScope timing(*this);
    try {
        for (const char* table :
             {texts::History, texts::Accounts, texts::Tellers, texts::Branches}) {
            command->SetCommandText(fill("DELETE FROM %s", {table}));
            command->Execute();
        }
        return true;
    } catch (const Exception& e) {
        lastError_ = e.Message();
        return false;
    }
}

bool TADOCommunicator::dataExist()
{
    TCommunicator::dataExist();
    try {
        TADODataSet counter;
        counter.SetConnection(connection.get());
        counter.SetCommandText(countStatement(texts::Branches));
        counter.Open();
        const int count = counter.Fields(0).AsInteger();
        counter.Close();
        return count != 0;
    } catch (const Exception& e) {
        lastError_ = e.Message();
        return false;
    }
}

bool TADOCommunicator::prepareTableForBrowsing(TableIndex table, int& columns, int& rows)
{
    TCommunicator::prepareTableForBrowsing(table, columns, rows);
    startTiming();
    columns = columnCount(table) + 1;
    int count = 0;
    try {
        dataSet->SetCommandText(countStatement(tableName(table)));
        dataSet->Open();
        count = dataSet->Fields(0).AsInteger();
        dataSet->Close();
    } catch (const Exception& e) {
        lastError_ = e.Message();
        return false;
    }
    rows = count + 1;
    rowCount = count;
    dataSet->SetCommandText(fill("SELECT * FROM %s", {tableName(table)}));
    dataSet->Open();
    stopTiming();
    return true;
}

std::string TADOCommunicator::fetchCellData(int column, int row)
{
    if (column < 1 || row < 1 || row > rowCount)
        return texts::Error;
    dataSet->SetRecNo(row);
    return dataSet->Fields(column - 1).AsString();
}

bool TADOCommunicator::unprepareTableForBrowsing(TableIndex table)
{
    TCommunicator::unprepareTableForBrowsing(table);
    dataSet->Close();
    return true;
}

bool TADOCommunicator::getInfo(TLineSink& memo)
{
    TCommunicator::getInfo(memo);
    startTiming();
    memo.Clear();
    memo.Add("Není dostupné");
    stopTiming();
    return true;
}

bool TADOCommunicator::testConcurrentEdit(unsigned type, TLineSink& memo)
{
    using namespace texts;
    TCommunicator::testConcurrentEdit(type, memo);
    startTiming();
    memo.Clear();
    memo.Add("Vytváření příkazů");
    auto first = std::make_unique<TADODataSet>();
    auto second = std::make_unique<TADODataSet>();
    first->SetConnection(connection.get());
    second->SetConnection(connection.get());

    std::exception_ptr failure;
    try {
        std::string statement1, statement2;
        const std::string singleRow = fill("SELECT %s FROM %s WHERE %s=1", {Remark, Tellers, Tid});
        if (type == 0) {
            memo.Add(fill("1: Vybrání řádku tabulky %s kde %s=1", {Tellers, Tid}));
            memo.Add(fill("2: Vybrání řádku tabulky %s kde %s=1", {Tellers, Tid}));
            statement1 = singleRow;
            statement2 = singleRow;
        } else if (type == 1) {
            memo.Add(fill("1: Vybrání všech řádků tabulky %s", {Tellers}));
            memo.Add(fill("2: Vybrání řádku tabulky %s kde %s=1", {Tellers, Tid}));
            statement1 = fill("SELECT %s FROM %s ORDER BY %s", {Remark, Tellers, Tid});
            statement2 = singleRow;
        }
        first->SetCommandText(statement1);
        first->Open();
        second->SetCommandText(statement2);
        second->Open();
        if (type <= 1) {
            memo.Add(fill("1: Přemístění kurzoru na řádek s %s=1", {Tid}));
            memo.Add(fill("2: Přemístění kurzoru na řádek s %s=1", {Tid}));
            first->First();
            if (type == 1)
                first->Next();
            second->First();
        }
        // Without the row under test there is nothing to edit, and an edit
        // must never turn into an insert.
        if (second->RecordCount() == 0)
            throw Exception(fill("Tabulka %s neobsahuje řádek s %s=1.", {Tellers, Tid}));
        second->Edit();
        try {
            memo.Add("1: Měním řádek ...");
            first->Edit();
            try {
                first->Fields(0).SetAsString(conflictValue);
                first->Post();
                memo.Add("1: Řádek změněn");
            } catch (const Exception& e) {
                memo.Add("1: Při změně řádku došlo k chybě - " + e.Message());
                first->Cancel();
            }
            memo.Add("2: Měním řádek ...");
            second->Fields(0).SetAsString(conflictValue);
            second->Post();
            memo.Add("2: Řádek změněn");
        } catch (const Exception& e) {
            memo.Add("2: Při změně řádku došlo k chybě - " + e.Message());
            second->Cancel();
        }
    } catch (...) {
        failure = std::current_exception();
    }

    // The clean-up stops at a failing step; the record sets are still closed
    // and freed when they go out of scope, and the first failure is the one reported.
    try {
        memo.Add("Uvolnění příkazů");
        if (second->Active())
            second->Close();
        first->Edit();
        first->Fields(0).SetAsString(filler);
        first->Post();
        if (first->Active())
            first->Close();
    } catch (...) {
        if (!failure)
            failure = std::current_exception();
    }
    first.reset();
    second.reset();
    if (failure)
        std::rethrow_exception(failure);
    stopTiming();
    return true;
}

void TADOCommunicator::showErrors()
{
    TCommunicator::showErrors();
    if (!lastError_.empty())
        ShowErrorBox(lastError_);
}

bool TADOCommunicator::listProviders(std::vector<std::string>& list)
{
    GetProviderNames(list);
    return true;
}
