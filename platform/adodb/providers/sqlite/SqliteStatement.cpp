#include "platform/adodb/providers/sqlite/SqliteStatement.h"

#include <cassert>

#include "platform/adodb/providers/sqlite/SqliteError.h"

namespace adodb {

SqliteStatement::SqliteStatement(sqlite3* db, SqliteStatementHandle statement)
    : db_(db), statement_(std::move(statement))
{
}

int SqliteStatement::parameterCount() const
{
    return sqlite3_bind_parameter_count(statement_.get());
}

void SqliteStatement::run(const std::vector<Variant>& parameters)
{
    sqlite3_stmt* stmt = statement_.get();
    // The result of reset repeats the previous execution's failure, already reported.
    sqlite3_reset(stmt);
    pendingRow_ = false;
    done_ = true;
    rowsAffected_ = -1;
    int index = 1;
    for (const Variant& value : parameters) {
        int rc;
        // Every parameter is bound again, so no clear_bindings is needed; text
        // stays the caller's until the rows are read or the next execution.
        if (value.isUInt32())
            rc = sqlite3_bind_int64(stmt, index, value.asUInt32());
        else if (value.isInt32())
            rc = sqlite3_bind_int(stmt, index, value.asInt32());
        else if (value.isText())
            rc = sqlite3_bind_text64(stmt, index, value.asText().data(), value.asText().size(),
                                     SQLITE_STATIC, SQLITE_UTF8);
        else
            rc = sqlite3_bind_null(stmt, index);
        if (rc != SQLITE_OK)
            throw sqliteError("Cannot bind parameter " + std::to_string(index), db_, rc);
        ++index;
    }
    const sqlite3_int64 before = sqlite3_total_changes64(db_);
    const int rc = step();
    if (rc == SQLITE_ROW) {
        pendingRow_ = true;
        done_ = false;
        return;
    }
    // changes64 keeps the count of the last INSERT, UPDATE or DELETE, even
    // when this statement was none of them; the total tells whether it changed anything.
    if (sqlite3_column_count(stmt) == 0)
        rowsAffected_ = sqlite3_total_changes64(db_) == before ? 0 : sqlite3_changes64(db_);
}

int SqliteStatement::step()
{
    const int rc = sqlite3_step(statement_.get());
    if (rc == SQLITE_ROW || rc == SQLITE_DONE)
        return rc;
    EDatabaseError error = sqliteError("Statement failed", db_, rc);
    sqlite3_reset(statement_.get());
    pendingRow_ = false;
    done_ = true;
    throw error;
}

long long SqliteStatement::rowsAffected() const
{
    return rowsAffected_;
}

int SqliteStatement::columnCount() const
{
    return sqlite3_column_count(statement_.get());
}

ColumnOrigin SqliteStatement::column(int index) const
{
    assert(index >= 0 && index < columnCount());
    auto text = [](const char* value) { return value != nullptr ? std::string(value) : std::string(); };
    sqlite3_stmt* stmt = statement_.get();
    return {text(sqlite3_column_name(stmt, index)), text(sqlite3_column_table_name(stmt, index)),
            text(sqlite3_column_origin_name(stmt, index))};
}

bool SqliteStatement::nextRow()
{
    if (pendingRow_) {
        pendingRow_ = false;
        return true;
    }
    if (done_)
        return false;
    if (step() == SQLITE_ROW)
        return true;
    done_ = true;
    return false;
}

FieldValue SqliteStatement::field(int index) const
{
    assert(index >= 0 && index < columnCount());
    sqlite3_stmt* stmt = statement_.get();
    // text before bytes: the conversion to text decides the size. No text is
    // null, an empty blob, or a conversion that ran out of memory.
    const auto* data = reinterpret_cast<const char*>(sqlite3_column_text(stmt, index));
    if (data == nullptr) {
        if (sqlite3_column_type(stmt, index) == SQLITE_NULL)
            return {};
        if (sqlite3_errcode(db_) == SQLITE_NOMEM)
            throw sqliteError("Cannot read column " + std::to_string(index), db_, SQLITE_NOMEM);
        return {"", 0, false};
    }
    return {data, static_cast<std::size_t>(sqlite3_column_bytes(stmt, index)), false};
}

void SqliteStatement::discardRows()
{
    // Releases the read the statement holds open.
    if (!done_)
        sqlite3_reset(statement_.get());
    pendingRow_ = false;
    done_ = true;
}

}  // namespace adodb
