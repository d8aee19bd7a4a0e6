#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/adodb/driver/Driver.h"
#include "platform/adodb/driver/ServerTimeouts.h"

namespace adodb {

class OdbcSession;

// A connection made with SQLDriverConnect. Outside begin()..commit()/rollback()
// the driver commits every statement by itself. Markers are the driver
// default; names are quoted as the ODBC driver says.
class OdbcConnection : public DriverConnection {
public:
    // Connects without prompting; throws EDatabaseError of kind Connection
    // with the driver's diagnostics.
    OdbcConnection(const std::string& connectionString, const ServerTimeouts& timeouts);
    ~OdbcConnection() override;

    SqlDialect dialect() const override { return dialect_; }
    std::string driverVersion() const override;
    EngineIdentity engine() override;
    void setLockWait(std::chrono::milliseconds wait) override;
    bool savepointPerStatement() const override;
    void begin() override;
    void commit() override;
    void rollback() override;
    void setIsolationLevel(IsolationLevel level) override;
    std::vector<std::string> primaryKey(const TableName& table) override;
    bool isReadOnly() override;
    std::optional<unsigned> connectionLimit() override;

private:
    std::unique_ptr<DriverStatement> prepareStatement(const std::string& sql,
                                                      int parameterCount) override;

    std::shared_ptr<OdbcSession> session_;
    SqlDialect dialect_;
    std::optional<EngineIdentity> engine_;  // asked at the first need
    bool trustOrigins_ = true;
};

}  // namespace adodb
