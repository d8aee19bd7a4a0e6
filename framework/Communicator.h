#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "framework/DateTime.h"
#include "framework/Dbconst.h"
#include "framework/LineSink.h"
#include "framework/Progress.h"
#include "platform/sysutils/Exception.h"

// Raised when an operation's guard refuses it.
class ECommunicator : public Exception {
public:
    using Exception::Exception;
};

// The operations the main window asks of a database access layer. Every
// operation names itself, refuses to run unless connected and, where it needs
// the table released, releases a table still prepared for browsing. A layer
// overrides an operation by calling the base first and then doing its work.
class TCommunicator {
public:
    // ownerForm is the window that made the communicator; it is never read here.
    TCommunicator(void* ownerForm, TLineSink* durationLog);
    TCommunicator(const TCommunicator&) = delete;
    TCommunicator& operator=(const TCommunicator&) = delete;

    virtual std::string fetchCellData(int column, int row) = 0;
    virtual ~TCommunicator();
    virtual bool connect();
    virtual void disconnect();
    virtual bool canCreateTables();
    virtual bool canDropTables();
    virtual bool isReadOnly();
    virtual bool createTables();
    virtual bool dropTables();
    virtual bool tablesExist();
    virtual bool generateData();
    virtual bool clearData();
    virtual bool dataExist();
    virtual bool prepareTableForBrowsing(TableIndex table, int& columns, int& rows);
    virtual std::string getCellData(int column, int row);
    virtual bool unprepareTableForBrowsing(TableIndex table);
    virtual bool getInfo(TLineSink& memo);
    virtual bool testConcurrentEdit(unsigned type, TLineSink& memo);
    virtual void showErrors();

    void startTiming();
    void stopTiming();
    bool isTablePrepared() const;

    // Tests hand in their own clock to see the line a given duration writes.
    void setClock(std::function<TDateTime()> clock);

    TDateTime duration = 0;
    std::string operationName;
    TDateTime startTime = 0;
    void* const ownerForm;
    TLineSink* const durationLog;
    bool connected = false;
    TableIndex preparedTable = NoTable;
    int rowCount = 0;
    // Told of the rows written while test data is generated; may be empty.
    TProgress progress;
    // The number of branches generateData fills (tpcb layout), from 1 to tpcb::MaxScale.
    std::uint32_t scale = 1;

private:
    void name(const char* operation);
    void requireConnection() const;
    void release();

    std::function<TDateTime()> clock_;
};
