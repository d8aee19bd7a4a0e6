#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/adodb/driver/Driver.h"
#include "platform/adodb/providers/sqlite/SqliteHandle.h"

namespace adodb {

// The engine's modes a connection string may set; unset, the file keeps its own.
struct SqliteModes {
    std::optional<std::string> journalMode;  // DELETE, TRUNCATE, PERSIST, WAL, MEMORY, OFF
    std::optional<std::string> synchronous;  // OFF, NORMAL, FULL, EXTRA
};

// An open SQLite database file. Used by one thread at a time. Markers and
// identifier quoting are the driver defaults.
class SqliteConnection : public DriverConnection {
public:
    // Opens the file or throws EDatabaseError of kind Connection; a file that
    // is not a database is refused here, not at the first statement.
    SqliteConnection(const std::string& path, bool readOnly, int busyTimeoutMs,
                     const SqliteModes& modes);

    SqlDialect dialect() const override { return SqlDialect::sqlite(); }
    EngineIdentity engine() override;
    void setLockWait(std::chrono::milliseconds wait) override;
    void begin() override;
    void commit() override;
    void rollback() override;
    void setIsolationLevel(IsolationLevel level) override;
    std::vector<std::string> primaryKey(const TableName& table) override;
    bool isReadOnly() override;

private:
    std::unique_ptr<DriverStatement> prepareStatement(const std::string& sql,
                                                      int parameterCount) override;
    void run(const char* sql);
    void step(SqliteStatementHandle& statement, const char* sql);
    void setModes(const SqliteModes& modes);

    SqliteDatabaseHandle db_;
    bool readOnly_;
    // Prepared at first use; finalized before the database closes.
    SqliteStatementHandle begin_;
    SqliteStatementHandle commit_;
};

}  // namespace adodb
