#include "framework/Communicator.h"

TCommunicator::TCommunicator(void* owner, TLineSink* log)
    : ownerForm(owner), durationLog(log), clock_(Now)
{
}

TCommunicator::~TCommunicator()
{
    // Only the base's own disconnect can run here: the layer is already gone.
    if (connected) {
        try {
            TCommunicator::disconnect();
        } catch (...) {
        }
    }
}

void TCommunicator::name(const char* operation)
{
    operationName = operation;
}

void TCommunicator::requireConnection() const
{
    if (!connected)
        throw ECommunicator(texts::NotConnected);
}

void TCommunicator::release()
{
    if (isTablePrepared() && !unprepareTableForBrowsing(preparedTable))
        throw ECommunicator(texts::UnprepareFailed);
}

bool TCommunicator::connect()
{
    name(texts::OpConnect);
    connected = false;
    return false;
}

void TCommunicator::disconnect()
{
    requireConnection();
    if (isTablePrepared())
        unprepareTableForBrowsing(preparedTable);
    name(texts::OpDisconnect);
}

bool TCommunicator::canCreateTables()
{
    name(texts::OpCanCreateTables);
    requireConnection();
    return false;
}

bool TCommunicator::canDropTables()
{
    name(texts::OpCanDropTables);
    requireConnection();
    return false;
}

bool TCommunicator::isReadOnly()
{
    name(texts::OpIsReadOnly);
    requireConnection();
    return false;
}

bool TCommunicator::createTables()
{
    name(texts::OpCreateTables);
    requireConnection();
    return false;
}

bool TCommunicator::dropTables()
{
    requireConnection();
    release();
    name(texts::OpDropTables);
    return false;
}

bool TCommunicator::tablesExist()
{
    name(texts::OpTablesExist);
    requireConnection();
    return false;
}

bool TCommunicator::generateData()
{
    name(texts::OpGenerateData);
    requireConnection();
    return false;
}

bool TCommunicator::clearData()
{
    requireConnection();
    release();
    name(texts::OpClearData);
    return false;
}

bool TCommunicator::dataExist()
{
    name(texts::OpDataExist);
    requireConnection();
    return false;
}

bool TCommunicator::prepareTableForBrowsing(TableIndex table, int& columns, int& rows)
{
    release();
    name(texts::OpPrepareTable);
    requireConnection();
    columns = 0;
    rows = 0;
    preparedTable = table;
    return true;
}

std::string TCommunicator::getCellData(int column, int row)
{
    name(texts::OpGetCellData);
    requireConnection();
    if (column == 0)
        return row == 0 ? std::string() : std::to_string(row);
    if (row > rowCount)
        return "";
    if (row != 0)
        return fetchCellData(column, row);
    if (preparedTable >= NoTable)
        return "Unknown";
    return columnName(preparedTable, column);
}

bool TCommunicator::unprepareTableForBrowsing(TableIndex)
{
    name(texts::OpUnprepareTable);
    requireConnection();
    preparedTable = NoTable;
    return true;
}

bool TCommunicator::getInfo(TLineSink&)
{
    name(texts::OpGetInfo);
    requireConnection();
    return true;
}

bool TCommunicator::testConcurrentEdit(unsigned, TLineSink&)
{
    name(texts::OpTestConcurrentEdit);
    requireConnection();
    return false;
}

void TCommunicator::showErrors()
{
    name(texts::OpShowErrors);
    requireConnection();
}

void TCommunicator::startTiming()
{
    duration = 0;
    startTime = clock_();
}

void TCommunicator::stopTiming()
{
    duration = clock_() - startTime;
    if (durationLog)
        durationLog->Add(operationName + ": " + formatDuration(duration));
}

bool TCommunicator::isTablePrepared() const
{
    return preparedTable != NoTable;
}

void TCommunicator::setClock(std::function<TDateTime()> clock)
{
    clock_ = std::move(clock);
}
