#pragma once

#include <array>
#include <vector>

#include "platform/adodb/driver/Driver.h"
#include "platform/adodb/providers/sqlite/SqliteHandle.h"

namespace adodb {

// One prepared sqlite3 statement, reset and bound for every execution.
class SqliteStatement final : public DriverStatement {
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
    int tableInstances() override;

private:
    void run(const std::vector<Variant>& parameters) override;
    void runCommand(const std::vector<Variant>& parameters) override;
    void start(const std::vector<Variant>& parameters);  // reset, bind, first step
    [[gnu::noinline]] int bindOther(int index, const Variant& value);
    [[noreturn, gnu::noinline]] void bindFailed(int index, int rc);
    int step();
    [[noreturn]] void stepFailed(int rc);

    sqlite3* db_;
    SqliteStatementHandle statement_;
    bool pendingRow_ = false;  // execute() stepped onto the first row
    bool done_ = true;
    long long rowsAffected_ = -1;
    // The decimal text of the current row's numbers, one slot per column.
    mutable std::vector<std::array<char, 32>> numbers_;
    // The integer each parameter holds from the last bind, if it holds one:
    // reset keeps bindings, and a command run once per row repeats most of its
    // integers (the balance, the branch), so an unchanged one is not bound again.
    struct BoundInteger {
        sqlite3_int64 value = 0;
        bool bound = false;
    };
    std::vector<BoundInteger> integers_;
};

}  // namespace adodb
