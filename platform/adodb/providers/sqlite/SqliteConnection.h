#pragma once

#include <memory>
#include <string>

#include "platform/adodb/driver/Driver.h"

struct sqlite3;

namespace adodb {

struct SqliteDatabaseDeleter {
    void operator()(sqlite3* db) const;
};
using SqliteDatabaseHandle = std::unique_ptr<sqlite3, SqliteDatabaseDeleter>;

// An open SQLite database file. Used by one thread at a time.
class SqliteConnection : public DriverConnection {
public:
    SqliteConnection(const std::string& path, bool readOnly, int busyTimeoutMs);

    std::unique_ptr<DriverStatement> prepare(const std::string& sql, int parameterCount) override;
    std::string marker(int index) const override;
    std::string quoteIdentifier(const std::string& name) const override;
    void begin() override;
    void commit() override;
    void rollback() override;
    std::vector<std::string> primaryKey(const std::string& table) override;

private:
    void run(const char* sql);

    SqliteDatabaseHandle db_;
};

}  // namespace adodb
