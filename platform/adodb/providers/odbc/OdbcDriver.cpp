#include "platform/adodb/providers/odbc/OdbcDriver.h"

#include "platform/adodb/ConnectionString.h"
#include "platform/adodb/driver/ServerTimeouts.h"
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
        ServerTimeouts::connectProperty(),
        ServerTimeouts::replyProperty(),
    };
}

bool OdbcDriver::takesProperty(const std::string&) const
{
    return true;
}

// The string is first built as the ODBC grammar has it, to learn which driver
// it reaches, and then as that driver reads it. The two timeouts are the
// provider's, not the driver's: they become ODBC attributes, and for MariaDB
// Connector/ODBC, which bounds its socket waits only through keywords of its
// own, those keywords unless the string gives them.
std::unique_ptr<DriverConnection> OdbcDriver::open(const ConnectionString& given)
{
    ConnectionString properties;
    ServerTimeouts timeouts;
    for (const auto& [name, value] : given.properties()) {
        if (!timeouts.take("ODBC", name, value))
            properties.set(name, value);
    }
    const std::string braced = odbcConnectionString(properties, OdbcValueSyntax::Braces);
    if (odbcDriverFileOf(braced).find("maodbc") != std::string::npos) {
        const auto setUnlessGiven = [&properties](const char* keyword, unsigned seconds) {
            if (!properties.get(keyword))
                properties.set(keyword, std::to_string(seconds));
        };
        setUnlessGiven("CONN_TIMEOUT", timeouts.connectSeconds);
        setUnlessGiven("READ_TIMEOUT", timeouts.replySeconds);
        setUnlessGiven("WRITE_TIMEOUT", timeouts.replySeconds);
        return std::make_unique<OdbcConnection>(
            odbcConnectionString(properties, OdbcValueSyntax::Braces), timeouts);
    }
    const OdbcValueSyntax syntax = odbcValueSyntax(braced);
    return std::make_unique<OdbcConnection>(
        syntax == OdbcValueSyntax::Braces ? braced : odbcConnectionString(properties, syntax),
        timeouts);
}

std::unique_ptr<Driver> makeOdbcDriver()
{
    return std::make_unique<OdbcDriver>();
}

}  // namespace adodb
