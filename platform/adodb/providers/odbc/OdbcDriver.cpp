#include "platform/adodb/providers/odbc/OdbcDriver.h"

#include "platform/adodb/providers/DriverFactories.h"
#include "platform/adodb/providers/odbc/OdbcCatalog.h"
#include "platform/adodb/providers/odbc/OdbcConnection.h"
#include "platform/adodb/providers/odbc/OdbcConnectionString.h"

namespace adodb {

std::string OdbcDriver::name() const
{
    return "ODBC";
}

std::vector<PropertyInfo> OdbcDriver::properties() const
{
    return {
        {"DSN", PropertyKind::Choice, "", odbcDataSourceNames()},
        {"Driver", PropertyKind::Choice, "", odbcDriverNames()},
        {"User ID", PropertyKind::Text, "", {}},
        {"Password", PropertyKind::Password, "", {}},
        {"Extended Properties", PropertyKind::Text, "", {}},
    };
}

bool OdbcDriver::takesProperty(const std::string&) const
{
    return true;
}

// The string is first built as the ODBC grammar has it, to learn which driver
// it reaches, and then as that driver reads it.
std::unique_ptr<DriverConnection> OdbcDriver::open(const ConnectionString& properties)
{
    const std::string braced = odbcConnectionString(properties, OdbcValueSyntax::Braces);
    const OdbcValueSyntax syntax = odbcValueSyntax(braced);
    return std::make_unique<OdbcConnection>(
        syntax == OdbcValueSyntax::Braces ? braced : odbcConnectionString(properties, syntax));
}

std::unique_ptr<Driver> makeOdbcDriver()
{
    return std::make_unique<OdbcDriver>();
}

}  // namespace adodb
