#pragma once

#include <memory>
#include <string>

#include "platform/adodb/driver/Driver.h"
#include "platform/adodb/providers/sqlite/SqliteHandle.h"

namespace adodb {

// An open SQLite database file. Used by one thread at a time. Markers and
// identifier quoting are the driver defaults.
class SqliteConnection : public DriverConnection {
public:
    // Opens the file or throws EDatabaseError of kind Connection; a file that
    // is not a database is refused here, not at the first statement.
    SqliteConnection(const std::string& path, bool readOnly, int busyTimeoutMs);

    void begin() override;
    void commit() override;
    void rollback() override;
    std::vector<std::string> primaryKey(const std::string& table) override;

private:
    std::unique_ptr<DriverStatement> prepareStatement(const std::string& sql,
                                                      int parameterCount) override;
    void run(const char* sql);

    SqliteDatabaseHandle db_;
};

}  // namespace adodb
