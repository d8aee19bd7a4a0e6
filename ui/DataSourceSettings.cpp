#include "ui/DataSourceSettings.h"

#include "platform/adodb/ConnectionSecrets.h"
#include "platform/ini/IniFile.h"
#include "platform/protect/Base64.h"
#include "platform/protect/DataProtection.h"
#include "platform/sysutils/Exception.h"

using adodb::appendPassword;
using adodb::holdsPassword;
using adodb::splitSecrets;
using adodb::TSecretSplit;

namespace {

const std::string General = "General";
const std::string DriverKey = "Driver";
const std::string ConnectionStringKey = "ConnectionString";
const std::string ConnectionPasswordKey = "ConnectionPassword";
const std::string ProtectedConnectionStringKey = "ProtectedConnectionString";

}  // namespace

TDataSourceSettings::TDataSourceSettings(TIniFile& file, Report report)
    : file_(file), report_(std::move(report))
{
}

std::string TDataSourceSettings::driver() const
{
    return file_.ReadString(General, DriverKey, "");
}

// A value kept protected under key, when this user can still read it. A key
// file the user may not trust is named; the string then goes without.
std::optional<std::string> TDataSourceSettings::storedSecret(const std::string& key) const
{
    const std::string text = file_.ReadString(General, key, "");
    if (text.empty())
        return std::nullopt;
    const std::optional<std::string> blob = Base64Decode(text);
    if (!blob)
        return std::nullopt;
    try {
        return UnprotectData(*blob);
    } catch (const Exception& error) {
        report_(error.Message());
        return std::nullopt;
    }
}

std::string TDataSourceSettings::connectionString() const
{
    std::string text = file_.ReadString(General, ConnectionStringKey, "");
    // The protected whole string counts only while it still matches the one
    // on file: a hand edit of ConnectionString wins.
    if (const auto whole = storedSecret(ProtectedConnectionStringKey)) {
        try {
            if (splitSecrets(*whole).stored == text)
                return *whole;
        } catch (const Exception&) {
            // Not a string this program wrote; the one on file is used.
        }
    }
    bool complete = true;
    try {
        complete = holdsPassword(text);
    } catch (const Exception&) {
        // Malformed text cannot take a property; the connection will say so.
    }
    if (!complete) {
        const std::string password = storedSecret(ConnectionPasswordKey).value_or("");
        if (!password.empty())
            text = appendPassword(text, password);
    }
    return text;
}

void TDataSourceSettings::save(const std::string& driver, const std::string& text)
{
    const TSecretSplit split = splitSecrets(text);
    // Protected before anything is written.
    const std::string protectedPassword =
        split.password ? Base64Encode(ProtectData(*split.password)) : std::string();
    const std::string protectedString =
        split.cut && !split.onlyPassword ? Base64Encode(ProtectData(text)) : std::string();
    file_.WriteKeys(
        General,
        {{DriverKey, driver},
         {ConnectionStringKey, split.stored},
         {ConnectionPasswordKey, split.password ? std::optional(protectedPassword) : std::nullopt},
         {ProtectedConnectionStringKey,
          protectedString.empty() ? std::nullopt : std::optional(protectedString)}});
}
