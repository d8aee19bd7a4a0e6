#include "ui/LastConnections.h"

#include <optional>

#include "platform/adodb/ConnectionSecrets.h"
#include "platform/adodb/ConnectionString.h"
#include "platform/ini/IniFile.h"
#include "platform/sysutils/Exception.h"

namespace {

const std::string Section = "LastConnections";

std::string providerOf(const adodb::ConnectionString& properties)
{
    return properties.get("Provider").value_or("");
}

}  // namespace

void TLastConnections::remember(const std::string& connectionString)
{
    std::optional<adodb::ConnectionString> properties;
    try {
        properties = adodb::ConnectionString::parse(connectionString);
    } catch (const Exception&) {
        // A text that cannot be read is no string to propose; connecting with
        // it said why.
        return;
    }
    const std::string provider = providerOf(*properties);
    if (provider.empty() || properties->properties().size() < 2)
        return;
    const std::string stored = adodb::splitSecrets(connectionString).stored;
    if (file_.ReadString(Section, provider, "") != stored)
        file_.WriteString(Section, provider, stored);
}

std::string TLastConnections::proposal(const std::string& initial) const
{
    try {
        const adodb::ConnectionString properties = adodb::ConnectionString::parse(initial);
        if (properties.properties().size() != 1)
            return {};
        const std::string provider = providerOf(properties);
        return provider.empty() ? std::string() : file_.ReadString(Section, provider, "");
    } catch (const Exception&) {
        // A text that cannot be read names no provider to propose for; the
        // dialog shows why it cannot use it.
        return {};
    }
}
