#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/adodb/driver/Driver.h"

namespace adodb {

// The ODBC provider: every ODBC driver and data source the driver manager knows.
class OdbcDriver : public Driver {
public:
    std::string name() const override;
    std::vector<PropertyInfo> properties() const override;
    std::unique_ptr<DriverConnection> open(const ConnectionString& properties) override;
};

}  // namespace adodb
