#include "platform/adodb/providers/odbc/OdbcDriver.h"

#include "platform/adodb/providers/DriverFactories.h"
#include "platform/adodb/providers/odbc/OdbcCatalog.h"
#include "platform/adodb/providers/odbc/OdbcConnection.h"
#include "platform/adodb/providers/odbc/OdbcConnectionString.h"

namespace adodb {

std::string OdbcDriver::name() const { return "ODBC"; }

std::vector<PropertyInfo> OdbcDriver::properties() const {
    return {
        {"DSN", PropertyKind::Choice, "", odbcDataSourceNames()},
        {"Driver", PropertyKind::Choice, "", odbcDriverNames()},
        {"User ID", PropertyKind::Text, "", {}},
        {"Password", PropertyKind::Password, "", {}},
        {"Extended Properties", PropertyKind::Text, "", {}},
    };
}

std::unique_ptr<DriverConnection> OdbcDriver::open(const ConnectionString& properties) {
    return std::make_unique<OdbcConnection>(odbcConnectionString(properties));
}

std::unique_ptr<Driver> makeOdbcDriver() { return std::make_unique<OdbcDriver>(); }

}  // namespace adodb
