#include "platform/adodb/driver/Driver.h"

#include <cassert>

#include "platform/sysutils/Text.h"
#include "platform/sysutils/UsageError.h"

namespace adodb {

void DriverStatement::execute(const std::vector<Variant>& parameters)
{
    assert(parameters.size() == static_cast<std::size_t>(parameterCount()));
    run(parameters);
}

std::unique_ptr<DriverStatement> DriverConnection::prepare(const std::string& sql,
                                                           int parameterCount)
{
    std::unique_ptr<DriverStatement> statement = prepareStatement(sql, parameterCount);
    if (statement->parameterCount() != parameterCount)
        throw EUsageError("The statement has " + std::to_string(statement->parameterCount()) +
                          " parameters, but " + std::to_string(parameterCount) +
                          " markers were found.");
    return statement;
}

std::string DriverConnection::marker(int) const
{
    return "?";
}

std::string DriverConnection::quoteIdentifier(const std::string& name) const
{
    if (name.find('\0') != std::string::npos)
        throw EUsageError("An identifier cannot hold a NUL character.");
    return '"' + doubledQuotes(name, '"') + '"';
}

}  // namespace adodb
