#include "results/ResultsDatabase.h"

#include <sqlite3.h>

#include "platform/sysutils/Exception.h"

TResultsDatabase::TResultsDatabase(const std::string& fileName, bool create) : fileName_(fileName)
{
    const int flags =
        SQLITE_OPEN_READWRITE | (create ? SQLITE_OPEN_CREATE : 0) | SQLITE_OPEN_NOMUTEX;
    if (sqlite3_open_v2(fileName.c_str(), &handle_, flags, nullptr) != SQLITE_OK) {
        const std::string message = handle_ ? sqlite3_errmsg(handle_) : "out of memory";
        sqlite3_close(handle_);
        handle_ = nullptr;
        throw Exception(fileName_ + ": " + message);
    }
    sqlite3_extended_result_codes(handle_, 1);
}

TResultsDatabase::~TResultsDatabase()
{
    sqlite3_close(handle_);
}

void TResultsDatabase::fail(const std::string& what) const
{
    throw Exception(fileName_ + ": " + what + ": " + sqlite3_errmsg(handle_));
}

bool TResultsDatabase::busy() const
{
    return (sqlite3_errcode(handle_) & 0xff) == SQLITE_BUSY;
}

void TResultsDatabase::execute(const std::string& sql)
{
    char* message = nullptr;
    if (sqlite3_exec(handle_, sql.c_str(), nullptr, nullptr, &message) != SQLITE_OK) {
        const std::string text = message ? message : sqlite3_errmsg(handle_);
        sqlite3_free(message);
        throw Exception(fileName_ + ": " + text);
    }
}

void TResultsDatabase::rollbackAfterFailure() noexcept
{
    if (!sqlite3_get_autocommit(handle_))
        sqlite3_exec(handle_, "ROLLBACK", nullptr, nullptr, nullptr);
}

std::int64_t TResultsDatabase::lastInsertId() const
{
    return sqlite3_last_insert_rowid(handle_);
}

TResultsDatabase::Statement::Statement(TResultsDatabase& database, const std::string& sql)
    : database_(database)
{
    if (sqlite3_prepare_v2(database_.handle_, sql.c_str(), static_cast<int>(sql.size()),
                           &statement_, nullptr) != SQLITE_OK)
        database_.fail("prepare");
}

TResultsDatabase::Statement::~Statement()
{
    sqlite3_finalize(statement_);
}

TResultsDatabase::Statement& TResultsDatabase::Statement::bind(int index, std::int64_t value)
{
    if (sqlite3_bind_int64(statement_, index, value) != SQLITE_OK)
        database_.fail("bind");
    return *this;
}

TResultsDatabase::Statement& TResultsDatabase::Statement::bind(int index, double value)
{
    if (sqlite3_bind_double(statement_, index, value) != SQLITE_OK)
        database_.fail("bind");
    return *this;
}

TResultsDatabase::Statement& TResultsDatabase::Statement::bind(int index, const std::string& value)
{
    if (sqlite3_bind_text(statement_, index, value.data(), static_cast<int>(value.size()),
                          SQLITE_TRANSIENT) != SQLITE_OK)
        database_.fail("bind");
    return *this;
}

TResultsDatabase::Statement& TResultsDatabase::Statement::bindNull(int index)
{
    if (sqlite3_bind_null(statement_, index) != SQLITE_OK)
        database_.fail("bind");
    return *this;
}

bool TResultsDatabase::Statement::step()
{
    const int result = sqlite3_step(statement_);
    if (result == SQLITE_ROW)
        return true;
    if (result == SQLITE_DONE)
        return false;
    database_.fail("step");
}

void TResultsDatabase::Statement::run()
{
    while (step()) {
    }
    reset();
}

void TResultsDatabase::Statement::reset()
{
    sqlite3_reset(statement_);
    sqlite3_clear_bindings(statement_);
}

bool TResultsDatabase::Statement::isNull(int column) const
{
    return sqlite3_column_type(statement_, column) == SQLITE_NULL;
}

std::int64_t TResultsDatabase::Statement::integer(int column) const
{
    return sqlite3_column_int64(statement_, column);
}

double TResultsDatabase::Statement::real(int column) const
{
    return sqlite3_column_double(statement_, column);
}

std::string TResultsDatabase::Statement::text(int column) const
{
    const auto* bytes = sqlite3_column_text(statement_, column);
    return bytes ? std::string(reinterpret_cast<const char*>(bytes),
                               static_cast<std::size_t>(sqlite3_column_bytes(statement_, column)))
                 : std::string();
}
