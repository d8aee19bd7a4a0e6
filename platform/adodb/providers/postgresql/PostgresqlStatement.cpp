#include "platform/adodb/providers/postgresql/PostgresqlStatement.h"

#include <cassert>
#include <cstdlib>
#include <tuple>

#include "platform/sysutils/DatabaseError.h"
#include "platform/sysutils/UsageError.h"

namespace adodb {

PostgresqlStatement::PostgresqlStatement(PostgresqlConnection& connection, std::string name,
                                         int parameterCount)
    : connection_(&connection), name_(std::move(name)), parameterCount_(parameterCount)
{
}

PostgresqlStatement::~PostgresqlStatement()
{
    if (connection_ == nullptr)
        return;
    try {
        connection_->release(*this, name_);
    } catch (...) {
        // Out of memory: the server-side statement stays until the session ends.
    }
}

void PostgresqlStatement::detach()
{
    connection_ = nullptr;
}

int PostgresqlStatement::parameterCount() const
{
    return parameterCount_;
}

void PostgresqlStatement::run(const std::vector<Variant>& parameters)
{
    result_.reset();
    row_ = -1;
    rowsAffected_ = -1;
    if (connection_ == nullptr)
        throw EUsageError("The PostgreSQL connection of the statement is closed.");
    std::vector<std::string> texts(parameters.size());
    std::vector<const char*> values(parameters.size(), nullptr);
    for (std::size_t i = 0; i < parameters.size(); ++i) {
        if (parameters[i].isNull())
            continue;
        texts[i] = parameters[i].toText();
        // libpq sends a text value up to its first NUL; PostgreSQL text holds none.
        if (texts[i].find('\0') != std::string::npos)
            throw EDatabaseError(DatabaseErrorKind::Other,
                                 "Parameter " + std::to_string(i + 1) +
                                     " holds a NUL character, which PostgreSQL text cannot hold.");
        values[i] = texts[i].c_str();
    }
    // Only a statement executed again and again (a prepared command in a loop)
    // is queued, from its second execution on. A statement run once (a command
    // that is not prepared, a data set's update) stays synchronous, so its count
    // and its failure come at once.
    const bool again = executed_;
    executed_ = true;
    if (again && connection_->pipelines()) {
        if (!returnsRows_)
            returnsRows_ = connection_->returnsRows(name_);
        if (!*returnsRows_) {
            connection_->queue(name_, values);
            return;
        }
    }
    result_ = connection_->executePrepared(name_, values);
    const char* count = PQcmdTuples(result_.get());
    if (*count != '\0')
        rowsAffected_ = std::strtoll(count, nullptr, 10);
}

long long PostgresqlStatement::rowsAffected() const
{
    return rowsAffected_;
}

int PostgresqlStatement::columnCount() const
{
    return result_ ? PQnfields(result_.get()) : 0;
}

ColumnOrigin PostgresqlStatement::column(int index) const
{
    assert(index >= 0 && index < columnCount());
    ColumnOrigin origin;
    origin.name = PQfname(result_.get(), index);
    const Oid table = PQftable(result_.get(), index);
    const int number = PQftablecol(result_.get(), index);
    if (table != InvalidOid && number > 0 && connection_ != nullptr)
        std::tie(origin.baseTable, origin.baseColumn) = connection_->origin(table, number);
    return origin;
}

bool PostgresqlStatement::nextRow()
{
    if (!result_ || row_ + 1 >= PQntuples(result_.get()))
        return false;
    ++row_;
    return true;
}

FieldValue PostgresqlStatement::field(int index) const
{
    assert(result_ && row_ >= 0 && row_ < PQntuples(result_.get()));
    assert(index >= 0 && index < PQnfields(result_.get()));
    if (PQgetisnull(result_.get(), row_, index))
        return {};
    return {PQgetvalue(result_.get(), row_, index),
            static_cast<std::size_t>(PQgetlength(result_.get(), row_, index)), false};
}

void PostgresqlStatement::discardRows()
{
    result_.reset();
    row_ = -1;
}

}  // namespace adodb
