#include "platform/adodb/providers/postgresql/PostgresqlConnection.h"

#include <cstdlib>

#include "platform/adodb/providers/postgresql/PostgresqlError.h"
#include "platform/adodb/providers/postgresql/PostgresqlStatement.h"
#include "platform/sysutils/DatabaseError.h"

namespace adodb {

namespace {

// Notices (a ROLLBACK outside a transaction, an implicit index) are the
// server's remarks, not failures; libpq would print them to stderr.
void ignoreNotice(void*, const char*) {}

PostgresqlConnHandle connect(const std::vector<std::pair<std::string, std::string>>& keywords)
{
    std::vector<const char*> names;
    std::vector<const char*> values;
    for (const auto& [keyword, value] : keywords) {
        names.push_back(keyword.c_str());
        values.push_back(value.c_str());
    }
    names.push_back(nullptr);
    values.push_back(nullptr);
    PostgresqlConnHandle connection(PQconnectdbParams(names.data(), values.data(), 0));
    if (!connection)
        throw EDatabaseError(DatabaseErrorKind::Connection,
                             "Cannot connect to PostgreSQL: out of memory.");
    if (PQstatus(connection.get()) != CONNECTION_OK)
        throw postgresqlError("Cannot connect to PostgreSQL", connection.get());
    PQsetNoticeProcessor(connection.get(), ignoreNotice, nullptr);
    return connection;
}

}  // namespace

PostgresqlConnection::PostgresqlConnection(
    const std::vector<std::pair<std::string, std::string>>& keywords, bool pipelining)
    : connection_(connect(keywords)), pipeline_(connection_.get()), pipelining_(pipelining)
{
}

PostgresqlConnection::~PostgresqlConnection()
{
    for (PostgresqlStatement* statement : statements_)
        statement->detach();
}

void PostgresqlConnection::synchronous()
{
    if (PQstatus(connection_.get()) == CONNECTION_BAD)
        throw postgresqlError("The connection to the server is lost", connection_.get());
    pipeline_.drain();
}

PostgresqlResultHandle PostgresqlConnection::check(PGresult* raw, const std::string& context) const
{
    PostgresqlResultHandle result(raw);
    const ExecStatusType status = result ? PQresultStatus(result.get()) : PGRES_FATAL_ERROR;
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK)
        throw postgresqlError(context, result.get(), connection_.get());
    return result;
}

PostgresqlResultHandle PostgresqlConnection::run(const char* sql)
{
    synchronous();
    return check(PQexec(connection_.get(), sql), std::string("Cannot run ") + sql);
}

PostgresqlResultHandle PostgresqlConnection::query(const char* sql,
                                                   const std::vector<const char*>& values)
{
    synchronous();
    return check(PQexecParams(connection_.get(), sql, static_cast<int>(values.size()), nullptr,
                              values.data(), nullptr, nullptr, 0),
                 "Cannot read the catalog");
}

// Dropping needs a transaction that still takes commands; in a failed one the
// names wait for the next chance.
void PostgresqlConnection::deallocateReleased()
{
    if (released_.empty() || PQtransactionStatus(connection_.get()) == PQTRANS_INERROR)
        return;
    std::string sql;
    for (const std::string& name : released_)
        sql += "DEALLOCATE " + name + ";";
    released_.clear();
    run(sql.c_str());
}

std::unique_ptr<DriverStatement> PostgresqlConnection::prepareStatement(const std::string& sql,
                                                                        int parameterCount)
{
    synchronous();
    deallocateReleased();
    const std::string name = "zeltrin_" + std::to_string(++statementCount_);
    check(PQprepare(connection_.get(), name.c_str(), sql.c_str(), parameterCount, nullptr),
          "Cannot prepare the statement");
    auto statement = std::make_unique<PostgresqlStatement>(*this, name, parameterCount);
    statements_.insert(statement.get());
    return statement;
}

void PostgresqlConnection::release(PostgresqlStatement& statement, const std::string& name)
{
    statements_.erase(&statement);
    released_.push_back(name);
}

PostgresqlResultHandle PostgresqlConnection::executePrepared(const std::string& name,
                                                             const std::vector<const char*>& values)
{
    synchronous();
    ++executions_;
    return check(PQexecPrepared(connection_.get(), name.c_str(), static_cast<int>(values.size()),
                                values.data(), nullptr, nullptr, 0),
                 "Statement failed");
}

void PostgresqlConnection::queue(const std::string& name, const std::vector<const char*>& values)
{
    if (PQstatus(connection_.get()) == CONNECTION_BAD)
        throw postgresqlError("The connection to the server is lost", connection_.get());
    pipeline_.send(name, values, ++executions_);
}

bool PostgresqlConnection::returnsRows(const std::string& name)
{
    synchronous();
    const PostgresqlResultHandle description =
        check(PQdescribePrepared(connection_.get(), name.c_str()), "Cannot describe the statement");
    return PQnfields(description.get()) > 0;
}

std::string PostgresqlConnection::marker(int index) const
{
    std::string text = "$";
    text += std::to_string(index + 1);
    return text;
}

void PostgresqlConnection::begin()
{
    deallocateReleased();
    run("BEGIN");
    inTransaction_ = true;
    executions_ = 0;
}

// A failure of a queued execution leaves the transaction open (and spoiled) for
// the caller to roll back, as a failed synchronous execution would.
void PostgresqlConnection::commit()
{
    synchronous();
    inTransaction_ = false;
    const PostgresqlResultHandle result = run("COMMIT");
    // COMMIT of a transaction that an error has spoiled answers ROLLBACK.
    if (std::string(PQcmdStatus(result.get())) != "COMMIT")
        throw EDatabaseError(DatabaseErrorKind::Other,
                             "Cannot commit: an earlier statement of the transaction failed, and "
                             "PostgreSQL rolled it back.");
    deallocateReleased();
}

// A lost connection takes its transaction with it: the server has already
// rolled it back, and the next use of the connection reports the loss. Queued
// executions are waited for but their failures not raised: their work is what
// is being thrown away.
void PostgresqlConnection::rollback()
{
    inTransaction_ = false;
    try {
        if (PQstatus(connection_.get()) != CONNECTION_BAD)
            pipeline_.discard();
    } catch (const EDatabaseError&) {
        if (PQstatus(connection_.get()) != CONNECTION_BAD)
            throw;
    }
    if (PQstatus(connection_.get()) == CONNECTION_BAD)
        return;
    PostgresqlResultHandle result(PQexec(connection_.get(), "ROLLBACK"));
    if (PQstatus(connection_.get()) == CONNECTION_BAD)
        return;
    check(result.release(), "Cannot run ROLLBACK");
    deallocateReleased();
}

std::vector<std::string> PostgresqlConnection::primaryKey(const std::string& table)
{
    const PostgresqlResultHandle result = query(
        "SELECT a.attname"
        " FROM pg_catalog.pg_index i"
        " CROSS JOIN LATERAL unnest(i.indkey::pg_catalog.int2[]) WITH ORDINALITY AS k(attnum, n)"
        " JOIN pg_catalog.pg_attribute a ON a.attrelid = i.indrelid AND a.attnum = k.attnum"
        " WHERE i.indisprimary AND i.indrelid = (SELECT c.oid FROM pg_catalog.pg_class c"
        "   WHERE c.relname = $1 AND pg_catalog.pg_table_is_visible(c.oid))"
        " ORDER BY k.n",
        {table.c_str()});
    std::vector<std::string> key;
    for (int row = 0; row < PQntuples(result.get()); ++row)
        key.emplace_back(PQgetvalue(result.get(), row, 0));
    return key;
}

std::pair<std::string, std::string> PostgresqlConnection::origin(Oid table, int column)
{
    auto found = tables_.find(table);
    if (found == tables_.end()) {
        const std::string oid = std::to_string(table);
        const PostgresqlResultHandle result =
            query("SELECT c.relname, a.attnum, a.attname"
                  " FROM pg_catalog.pg_class c"
                  " JOIN pg_catalog.pg_attribute a ON a.attrelid = c.oid"
                  " WHERE c.oid = $1 AND a.attnum > 0 AND NOT a.attisdropped"
                  " AND pg_catalog.pg_table_is_visible(c.oid)",
                  {oid.c_str()});
        Table entry;
        for (int row = 0; row < PQntuples(result.get()); ++row) {
            entry.name = PQgetvalue(result.get(), row, 0);
            entry.columns[std::atoi(PQgetvalue(result.get(), row, 1))] =
                PQgetvalue(result.get(), row, 2);
        }
        found = tables_.emplace(table, std::move(entry)).first;
    }
    const auto name = found->second.columns.find(column);
    if (name == found->second.columns.end())
        return {};
    return {found->second.name, name->second};
}

}  // namespace adodb
