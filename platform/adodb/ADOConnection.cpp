#include "platform/adodb/ADOConnection.h"

#include "platform/adodb/ADOCommand.h"
#include "platform/adodb/ConnectionString.h"
#include "platform/adodb/Providers.h"
#include "platform/adodb/driver/Driver.h"
#include "platform/sysutils/DatabaseError.h"
#include "platform/sysutils/UsageError.h"

TADOConnection::TADOConnection() = default;

TADOConnection::~TADOConnection()
{
    Close();
    for (TADOCommand* command : commands_)
        command->connection_ = nullptr;
}

void TADOConnection::attach(TADOCommand* command)
{
    commands_.push_back(command);
}

void TADOConnection::detach(TADOCommand* command)
{
    std::erase(commands_, command);
}

const std::string& TADOConnection::ConnectionString() const
{
    return connectionString_;
}

void TADOConnection::SetConnectionString(const std::string& text)
{
    if (driver_)
        throw EUsageError("The connection string cannot change while the connection is open.");
    connectionString_ = text;
}

bool TADOConnection::LoginPrompt() const
{
    return loginPrompt_;
}

// There is no login dialog: the connection string carries everything, so the
// flag is only kept.
void TADOConnection::SetLoginPrompt(bool prompt)
{
    loginPrompt_ = prompt;
}

void TADOConnection::Open()
{
    if (driver_)
        return;
    const ::ConnectionString properties = ::ConnectionString::parse(connectionString_);
    const std::optional<std::string> provider = properties.get("Provider");
    if (!provider || provider->empty())
        throw EDatabaseError(DatabaseErrorKind::Connection,
                             "The connection string names no Provider.");
    driver_ = findProvider(*provider).open(properties);
}

void TADOConnection::Close()
{
    if (!driver_)
        return;
    for (TADOCommand* command : commands_)
        command->dropStatement();
    if (inTransaction_) {
        inTransaction_ = false;
        try {
            driver_->rollback();
        } catch (...) {
            // Closing ends the transaction on the data source in any case.
        }
    }
    driver_.reset();
}

bool TADOConnection::Connected() const
{
    return driver_ != nullptr;
}

void TADOConnection::BeginTrans()
{
    if (inTransaction_)
        throw EUsageError("A transaction is already in progress.");
    driverConnection().begin();
    inTransaction_ = true;
}

void TADOConnection::CommitTrans()
{
    if (!inTransaction_)
        throw EUsageError("No transaction is in progress.");
    driverConnection().commit();
    inTransaction_ = false;
}

void TADOConnection::RollbackTrans()
{
    if (!inTransaction_)
        throw EUsageError("No transaction is in progress.");
    inTransaction_ = false;
    driverConnection().rollback();
}

bool TADOConnection::InTransaction() const
{
    return inTransaction_;
}

adodb::DriverConnection& TADOConnection::driverConnection()
{
    if (!driver_)
        throw EUsageError("The connection is not open.");
    return *driver_;
}
