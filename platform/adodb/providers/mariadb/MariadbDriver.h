#pragma once

#include "platform/adodb/driver/Driver.h"

namespace adodb {

// The MariaDB provider, through MariaDB Connector/C. Data Source is a host
// name, or the path of the server's socket when it starts with "/"; the
// connector's TLS options go by the names of its option files (ssl-ca, ...).
class MariadbDriver : public Driver {
public:
    std::string name() const override;
    std::vector<PropertyInfo> properties() const override;
    std::unique_ptr<DriverConnection> open(const ConnectionString& properties) override;
};

}  // namespace adodb
