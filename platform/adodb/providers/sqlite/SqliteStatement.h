#pragma once

#include <cstddef>
#include <memory>

#include "platform/adodb/driver/Driver.h"

struct sqlite3;
struct sqlite3_stmt;

namespace adodb {

struct SqliteStatementDeleter {
    void operator()(sqlite3_stmt* statement) const;
};
using SqliteStatementHandle = std::unique_ptr<sqlite3_stmt, SqliteStatementDeleter>;

// One prepared sqlite3 statement, reset and bound afresh for every execution.
class SqliteStatement : public DriverStatement {
public:
    SqliteStatement(sqlite3* db, SqliteStatementHandle statement);

    void execute(const std::vector<Variant>& parameters) override;
    long long rowsAffected() const override;
    int columnCount() const override;
    ColumnOrigin column(int index) const override;
    bool nextRow() override;
    FieldValue field(int index) const override;
    void discardRows() override;

private:
    int step();

    sqlite3* db_;
    SqliteStatementHandle statement_;
    std::size_t parameterCount_;
    bool pendingRow_ = false;  // execute() stepped onto the first row
    bool done_ = true;
    long long rowsAffected_ = -1;
};

}  // namespace adodb
