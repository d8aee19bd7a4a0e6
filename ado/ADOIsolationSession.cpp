#include "ado/ADOIsolationSession.h"

#include "platform/adodb/ADOCommand.h"
#include "platform/adodb/ADODataSet.h"
#include "platform/adodb/driver/Driver.h"

using adodb::TADOCommand;
using adodb::TADODataSet;

TADOIsolationSession::TADOIsolationSession(const std::string& connectionString,
                                           const TADOIsolationSetup& setup)
    : beginStatement_(setup.beginStatement)
{
    connection_.SetConnectionString(connectionString);
    connection_.SetLoginPrompt(false);
    connection_.SetDefaultReplyTimeout(setup.replyTimeoutSeconds);
    if (setup.level)
        connection_.SetIsolationLevel(*setup.level);
    connection_.Open();
    connection_.driverConnection().setLockWait(setup.lockWait);
}

// Closing the connection rolls back what is open, one the begin statement opened too.
TADOIsolationSession::~TADOIsolationSession() = default;

void TADOIsolationSession::begin()
{
    if (beginStatement_.empty()) {
        connection_.BeginTrans();
        return;
    }
    execute(beginStatement_);
    statementOpen_ = true;
}

void TADOIsolationSession::commit()
{
    if (beginStatement_.empty()) {
        connection_.CommitTrans();
        return;
    }
    execute("COMMIT");
    statementOpen_ = false;
}

void TADOIsolationSession::rollback()
{
    if (beginStatement_.empty()) {
        connection_.RollbackTrans();
        return;
    }
    statementOpen_ = false;
    execute("ROLLBACK");
}

bool TADOIsolationSession::inTransaction() const
{
    return beginStatement_.empty() ? connection_.InTransaction() : statementOpen_;
}

void TADOIsolationSession::execute(const std::string& sql)
{
    TADOCommand command;
    command.SetConnection(&connection_);
    command.SetCommandText(sql);
    command.Execute();
}

TIsolationRows TADOIsolationSession::query(const std::string& sql)
{
    TADODataSet dataSet;
    dataSet.SetConnection(&connection_);
    dataSet.SetCommandText(sql);
    dataSet.Open();
    TIsolationRows rows;
    for (dataSet.First(); !dataSet.Eof(); dataSet.Next())
        rows.emplace_back(dataSet.Fields(0).AsInteger(), dataSet.Fields(1).AsInteger());
    dataSet.Close();
    return rows;
}
