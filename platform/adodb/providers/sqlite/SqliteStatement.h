#pragma once

#include "platform/adodb/driver/Driver.h"
#include "platform/adodb/providers/sqlite/SqliteHandle.h"

namespace adodb {

// One prepared sqlite3 statement, reset and bound afresh for every execution.
class SqliteStatement : public DriverStatement {
public:
    // db outlives the statement: the connection drops its statements first.
    SqliteStatement(sqlite3* db, SqliteStatementHandle statement);

    int parameterCount() const override;
    long long rowsAffected() const override;
    int columnCount() const override;
    ColumnOrigin column(int index) const override;
    bool nextRow() override;
    FieldValue field(int index) const override;
    void discardRows() override;

private:
    void run(const std::vector<Variant>& parameters) override;
    int step();

    sqlite3* db_;
    SqliteStatementHandle statement_;
    bool pendingRow_ = false;  // execute() stepped onto the first row
    bool done_ = true;
    long long rowsAffected_ = -1;
};

}  // namespace adodb
