#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>

#include "framework/DateTime.h"
#include "framework/LineSink.h"
#include "framework/Operations.h"
#include "framework/Progress.h"
#include "framework/Schema.h"
#include "platform/sysutils/Exception.h"

// Raised when an operation's guard refuses it.
class ECommunicator : public Exception {
public:
    using Exception::Exception;
};

// The answer to a yes/no question. A question the data source could not
// answer is neither: its failure is kept for showErrors.
enum class TAnswer : std::uint8_t { No, Yes, Unanswered };

// The operations the main window asks of a database access layer. Each public
// operation does the steps every layer shares, in its own fixed order: naming
// itself, refusing to run unless connected, releasing a table still prepared
// for browsing, and writing its duration line. Between them it runs one
// protected do-step, the only part a layer overrides.
class TCommunicator {
public:
    explicit TCommunicator(TLineSink* durationLog);
    TCommunicator(const TCommunicator&) = delete;
    TCommunicator& operator=(const TCommunicator&) = delete;
    virtual ~TCommunicator();

    // The layer's value of one data cell of the prepared table.
    virtual std::string fetchCellData(int column, int row) = 0;

    bool connect();
    void disconnect();
    TAnswer canCreateTables();
    TAnswer canDropTables();
    TAnswer isReadOnly();
    bool createTables();
    bool dropTables();
    TAnswer tablesExist();
    bool generateData();
    bool clearData();
    TAnswer dataExist();
    bool prepareTableForBrowsing(TableIndex table, int& columns, int& rows);
    std::string getCellData(int column, int row);
    bool unprepareTableForBrowsing(TableIndex table);
    bool getInfo(TLineSink& memo);
    bool testConcurrentEdit(unsigned type, TLineSink& memo);
    void showErrors();

    bool connected() const { return connected_; }
    bool isTablePrepared() const { return preparedTable_ != NoTable; }
    TableIndex preparedTable() const { return preparedTable_; }
    // The data rows of the prepared table.
    int rowCount() const { return rowCount_; }
    // The name of the running or last operation.
    const std::string& operationName() const { return operationName_; }
    // The last measured duration.
    TDateTime duration() const { return duration_; }
    // The data source's message of the last failure: an operation that
    // answered false or a question left unanswered.
    const std::string& lastError() const { return lastError_; }

    // Told of the rows written while test data is generated; may be empty.
    void setProgress(TProgress progress) { progress_ = std::move(progress); }
    // The number of branches generateData fills (tpcb layout), from 1 to tpcb::MaxScale.
    std::uint32_t scale() const { return scale_; }
    void setScale(std::uint32_t scale) { scale_ = scale; }
    // Whether the next table prepared for browsing stays on the data source and
    // is fetched as the grid reaches its rows (a layer's server-side cursor),
    // rather than read whole; off by default.
    bool browsesOnServer() const { return browsesOnServer_; }
    void setBrowsesOnServer(bool onServer) { browsesOnServer_ = onServer; }

    // Told of every duration as its line is written; may be empty.
    void setDurationListener(std::function<void(const TMeasuredDuration&)> listener)
    {
        durationListener_ = std::move(listener);
    }

    // Tests hand in their own clock to see the line a given duration writes.
    void setClock(std::function<TDateTime()> clock);

protected:
    // The base's results are those of a layer that can do nothing. The
    // do-step of a question raises when the data source cannot answer it.
    virtual bool doConnect();
    virtual void doDisconnect();
    virtual bool doCanCreateTables();
    virtual bool doCanDropTables();
    virtual bool doIsReadOnly();
    virtual bool doCreateTables();
    virtual bool doDropTables();
    virtual bool doTablesExist();
    virtual bool doGenerateData();
    virtual bool doClearData();
    virtual bool doDataExist();
    // Called with both counts 0 and the table already recorded as prepared.
    virtual bool doPrepareTableForBrowsing(TableIndex table, int& columns, int& rows);
    // Called with the table already released; false records it again.
    virtual bool doUnprepareTableForBrowsing(TableIndex table);
    virtual bool doGetInfo(TLineSink& memo);
    virtual bool doTestConcurrentEdit(unsigned type, TLineSink& memo);
    // Shows the last failure in the error box.
    virtual void doShowErrors();

    void setRowCount(int rows) { rowCount_ = rows; }
    void setLastError(std::string message) { lastError_ = std::move(message); }
    const TProgress& progress() const { return progress_; }

private:
    // The steps an operation takes before its do-step, each in its own order.
    enum class Step : std::uint8_t { Name, Guard, Release, ReleaseIgnoringResult };
    void enter(const TOperation& operation, std::initializer_list<Step> steps);
    TAnswer ask(const TOperation& operation, bool (TCommunicator::*question)());
    void release(bool mustSucceed);

    void startTiming();
    void stopTiming();

    // Writes the duration line however the operation ends.
    class TimingScope;

    TDateTime duration_ = 0;
    std::string operationId_;
    std::string operationName_;
    TDateTime startTime_ = 0;
    TLineSink* const durationLog_;
    std::function<void(const TMeasuredDuration&)> durationListener_;
    bool connected_ = false;
    TableIndex preparedTable_ = NoTable;
    int rowCount_ = 0;
    std::string lastError_;
    TProgress progress_;
    std::uint32_t scale_ = 1;
    bool browsesOnServer_ = false;
    std::function<TDateTime()> clock_;
};
