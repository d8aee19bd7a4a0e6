#pragma once

#include <set>
#include <string>

#include "platform/adodb/driver/Driver.h"

namespace adodb {

// The PostgreSQL provider, through libpq. The OLE DB names of the connection
// string map to libpq's keywords; any other libpq keyword passes through as is.
class PostgresqlDriver : public Driver {
public:
    PostgresqlDriver();

    std::string name() const override;
    std::vector<PropertyInfo> properties() const override;
    std::unique_ptr<DriverConnection> open(const ConnectionString& properties) override;
    bool takesProperty(const std::string& name) const override;
    std::vector<std::string> propertyNames() const override;

private:
    std::set<std::string> libpqKeywords_;  // PQconndefaults(), as this libpq knows them
};

}  // namespace adodb
