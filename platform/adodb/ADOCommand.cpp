#include "platform/adodb/ADOCommand.h"

#include "platform/adodb/ADOConnection.h"
#include "platform/adodb/Placeholders.h"
#include "platform/adodb/driver/Driver.h"
#include "platform/sysutils/UsageError.h"

TADOCommand::TADOCommand() = default;

TADOCommand::~TADOCommand()
{
    SetConnection(nullptr);
}

TADOConnection* TADOCommand::Connection() const
{
    return connection_;
}

void TADOCommand::SetConnection(TADOConnection* connection)
{
    if (connection == connection_)
        return;
    dropStatement();
    if (connection_)
        connection_->detach(this);
    connection_ = connection;
    if (connection_)
        connection_->attach(this);
}

const std::string& TADOCommand::CommandText() const
{
    return commandText_;
}

void TADOCommand::SetCommandText(const std::string& text)
{
    dropStatement();
    const adodb::MarkedStatement marked =
        adodb::replacePlaceholders(text, [](int) { return std::string("?"); });
    commandText_ = text;
    parameters_.clear();
    parameters_.resize(marked.names.size());
    values_.assign(marked.names.size(), Variant());
    for (std::size_t i = 0; i < marked.names.size(); ++i) {
        parameters_[i].name_ = marked.names[i];
        parameters_[i].value_ = &values_[i];
    }
}

bool TADOCommand::Prepared() const
{
    return prepared_;
}

void TADOCommand::SetPrepared(bool prepared)
{
    if (!prepared)
        dropStatement();
    prepared_ = prepared;
}

void TADOCommand::parameterOutOfRange(int index) const
{
    throw EUsageError("Parameter " + std::to_string(index) + " is out of range; the command has " +
                    std::to_string(ParameterCount()) + " parameters.");
}

adodb::DriverStatement& TADOCommand::statement()
{
    if (!connection_)
        throw EUsageError("The command has no connection.");
    adodb::DriverConnection& connection = connection_->driverConnection();
    if (statement_)
        return *statement_;
    if (commandText_.empty())
        throw EUsageError("The command has no text.");
    driverText_ = adodb::replacePlaceholders(commandText_, [&](int i) {
                      return connection.marker(i);
                  }).driverText;
    statement_ = connection.prepare(driverText_, ParameterCount());
    return *statement_;
}

void TADOCommand::dropStatement()
{
    statement_.reset();
}

long long TADOCommand::Execute()
{
    adodb::DriverStatement& statement = this->statement();
    // Without Prepared the statement lives for one execution, failed or not.
    struct Unprepare {
        TADOCommand& command;
        ~Unprepare()
        {
            if (!command.prepared_)
                command.dropStatement();
        }
    } unprepare{*this};
    statement.execute(values_);
    const long long rows = statement.rowsAffected();
    statement.discardRows();
    return rows;
}
