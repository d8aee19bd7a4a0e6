#include "platform/datalink/DataLinkModel.h"

#include <algorithm>

#include "platform/adodb/ConnectionSecrets.h"
#include "platform/adodb/ConnectionString.h"
#include "platform/adodb/Providers.h"
#include "platform/sysutils/Exception.h"

using adodb::ConnectionString;
using adodb::findProvider;
using adodb::GetProviderNames;
using adodb::isSecretName;
using adodb::secretValues;

namespace {

const char* const PasswordMask = "********";

}  // namespace

TDataLinkModel::TDataLinkModel(const std::string& initial)
{
    ConnectionString properties;
    try {
        properties = ConnectionString::parse(initial);
    } catch (const Exception& e) {
        problems_.push_back("Připojovací řetězec nelze přečíst, začíná se s prázdným: " +
                            e.Message());
    }
    std::vector<std::string> installed;
    GetProviderNames(installed);
    if (installed.empty())
        problems_.push_back("Není nainstalován žádný poskytovatel.");
    const std::string provider = properties.get("Provider").value_or("");
    if (provider.empty())
        return;
    try {
        choose(provider);
    } catch (const Exception&) {
        problems_.push_back("Poskytovatel \"" + provider + "\" není nainstalován.");
        return;
    }
    Entered& entered = entered_[provider_];
    ConnectionString further = properties;
    further.remove("Provider");
    for (const auto& info : properties_) {
        if (const auto value = properties.get(info.name))
            entered.values[info.name] = *value;
        further.remove(info.name);
    }
    entered.further = further.toString();
}

// The property list is asked for on every choice: a provider may list what is
// installed beside it (the ODBC data sources), and that may have changed.
void TDataLinkModel::choose(const std::string& provider)
{
    if (provider.empty()) {
        provider_.clear();
        properties_.clear();
        return;
    }
    adodb::Driver& driver = findProvider(provider);
    provider_ = driver.name();
    properties_ = driver.properties();
}

std::string TDataLinkModel::value(const std::string& property) const
{
    const auto entered = entered_.find(provider_);
    if (entered == entered_.end())
        return {};
    const auto found = entered->second.values.find(property);
    return found == entered->second.values.end() ? std::string() : found->second;
}

void TDataLinkModel::setValue(const std::string& property, const std::string& value)
{
    if (!provider_.empty())
        entered_[provider_].values[property] = value;
}

std::string TDataLinkModel::further() const
{
    const auto entered = entered_.find(provider_);
    return entered == entered_.end() ? std::string() : entered->second.further;
}

void TDataLinkModel::setFurther(const std::string& text)
{
    if (!provider_.empty())
        entered_[provider_].further = text;
}

std::string TDataLinkModel::connectionString() const
{
    if (provider_.empty())
        throw Exception("Vyberte poskytovatele na stránce Poskytovatel.");
    ConnectionString result;
    result.set("Provider", provider_);
    for (const auto& info : properties_) {
        const std::string entered = value(info.name);
        if (!entered.empty())
            result.set(info.name, entered);
    }
    ConnectionString more;
    try {
        more = ConnectionString::parse(further());
    } catch (const Exception& e) {
        throw Exception("Další vlastnosti nelze přečíst: " + e.Message());
    }
    if (more.get("Provider"))
        throw Exception(
            "Poskytovatele lze vybrat jen na stránce Poskytovatel, ne v dalších vlastnostech.");
    for (const auto& [name, text] : more.properties())
        result.set(name, text);
    return result.toString();
}

// One pass from left to right, the longest secret first where several start at
// one place: replacing one secret after another would search the masks already
// written, and a shorter secret inside a longer one would leave the rest of the
// longer one in the clear.
std::string TDataLinkModel::masked(const std::string& message) const
{
    // What was entered in a secret field stays a secret also when a further
    // property replaces it in the string.
    std::vector<std::string> secrets = secretValues(connectionString());
    for (const auto& info : properties_)
        if (info.kind == adodb::PropertyKind::Password || isSecretName(info.name))
            secrets.push_back(value(info.name));
    secrets.erase(std::remove(secrets.begin(), secrets.end(), std::string()), secrets.end());
    std::sort(secrets.begin(), secrets.end(),
              [](const std::string& a, const std::string& b) { return a.size() > b.size(); });
    std::string result;
    for (std::size_t at = 0; at < message.size();) {
        const auto secret = std::find_if(secrets.begin(), secrets.end(), [&](const std::string& s) {
            return message.compare(at, s.size(), s) == 0;
        });
        if (secret == secrets.end()) {
            result += message[at++];
        } else {
            result += PasswordMask;
            at += secret->size();
        }
    }
    return result;
}
