#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/adodb/driver/Driver.h"

namespace adodb {

class OdbcSession;

// A connection made with SQLDriverConnect. Outside begin()..commit()/rollback()
// the driver commits every statement by itself. Markers are the driver
// default; names are quoted as the ODBC driver says.
class OdbcConnection : public DriverConnection {
public:
    // Connects without prompting; throws EDatabaseError of kind Connection
    // with the driver's diagnostics.
    explicit OdbcConnection(const std::string& connectionString);
    ~OdbcConnection() override;

    std::string quoteIdentifier(const std::string& name) const override;
    void begin() override;
    void commit() override;
    void rollback() override;
    std::vector<std::string> primaryKey(const std::string& table) override;

private:
    std::unique_ptr<DriverStatement> prepareStatement(const std::string& sql,
                                                      int parameterCount) override;

    std::shared_ptr<OdbcSession> session_;
    char quote_ = '\0';  // none: names go unquoted
    bool trustOrigins_ = true;
};

}  // namespace adodb
