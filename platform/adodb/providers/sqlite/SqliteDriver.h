#pragma once

#include "platform/adodb/driver/Driver.h"

namespace adodb {

// The embedded provider: a database file through the sqlite3 library.
class SqliteDriver : public Driver {
public:
    std::string name() const override;
    std::vector<PropertyInfo> properties() const override;
    std::unique_ptr<DriverConnection> open(const ConnectionString& properties) override;
};

}  // namespace adodb
