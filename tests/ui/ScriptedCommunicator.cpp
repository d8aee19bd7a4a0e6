#include "tests/ui/ScriptedCommunicator.h"

#include <QCursor>
#include <QGuiApplication>

TScriptedCommunicator::TScriptedCommunicator(TScript& script, TLineSink* log)
    : TCommunicator(nullptr, log), script_(script)
{
    ++script_.created;
    ++script_.alive;
}

TScriptedCommunicator::~TScriptedCommunicator()
{
    script_.calls.push_back(connected ? "destroyed connected" : "destroyed");
    --script_.alive;
}

void TScriptedCommunicator::record(const std::string& call)
{
    script_.calls.push_back(call);
    const QCursor* cursor = QGuiApplication::overrideCursor();
    script_.cursors.push_back(cursor ? static_cast<int>(cursor->shape()) : -1);
}

bool TScriptedCommunicator::operation(const std::string& call)
{
    record(call);
    if (script_.throwInOperation)
        throw Exception("Scripted failure of " + call);
    return script_.operationResult;
}

std::string TScriptedCommunicator::fetchCellData(int column, int row)
{
    if (script_.fetchThrows)
        throw Exception("No current record");
    return "r" + std::to_string(row) + "c" + std::to_string(column);
}

bool TScriptedCommunicator::connect()
{
    TCommunicator::connect();
    record("connect");
    connected = script_.connects;
    return connected;
}

void TScriptedCommunicator::disconnect()
{
    TCommunicator::disconnect();
    record("disconnect");
    connected = false;
}

bool TScriptedCommunicator::canCreateTables()
{
    TCommunicator::canCreateTables();
    record("canCreateTables");
    return script_.canCreateTables;
}

bool TScriptedCommunicator::canDropTables()
{
    TCommunicator::canDropTables();
    record("canDropTables");
    return script_.canDropTables;
}

bool TScriptedCommunicator::isReadOnly()
{
    TCommunicator::isReadOnly();
    record("isReadOnly");
    return script_.readOnly;
}

bool TScriptedCommunicator::createTables()
{
    TCommunicator::createTables();
    return operation("createTables");
}

bool TScriptedCommunicator::dropTables()
{
    TCommunicator::dropTables();
    return operation("dropTables");
}

bool TScriptedCommunicator::tablesExist()
{
    TCommunicator::tablesExist();
    record("tablesExist");
    return script_.tablesExist;
}

bool TScriptedCommunicator::generateData()
{
    TCommunicator::generateData();
    return operation("generateData");
}

bool TScriptedCommunicator::clearData()
{
    TCommunicator::clearData();
    return operation("clearData");
}

bool TScriptedCommunicator::dataExist()
{
    TCommunicator::dataExist();
    record("dataExist");
    return script_.dataExist;
}

bool TScriptedCommunicator::prepareTableForBrowsing(TableIndex table, int& columns, int& rows)
{
    TCommunicator::prepareTableForBrowsing(table, columns, rows);
    record("prepare " + std::to_string(table));
    if (!script_.prepares)
        return false;
    columns = script_.columns;
    rows = script_.rows;
    rowCount = rows - 1;
    return true;
}

bool TScriptedCommunicator::unprepareTableForBrowsing(TableIndex table)
{
    TCommunicator::unprepareTableForBrowsing(table);
    record("unprepare " + std::to_string(table));
    return true;
}

bool TScriptedCommunicator::getInfo(TLineSink& memo)
{
    TCommunicator::getInfo(memo);
    record("getInfo");
    memo.Clear();
    memo.Add("Scripted");
    return true;
}

bool TScriptedCommunicator::testConcurrentEdit(unsigned type, TLineSink& memo)
{
    TCommunicator::testConcurrentEdit(type, memo);
    record("testConcurrentEdit " + std::to_string(type));
    return true;
}

void TScriptedCommunicator::showErrors()
{
    TCommunicator::showErrors();
    record("showErrors");
}
