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

// The blob kept under key, when there is one.
std::optional<std::string> TDataSourceSettings::storedBlob(const std::string& key) const
{
    const std::string text = file_.ReadString(General, key, "");
    if (text.empty())
        return std::nullopt;
    return Base64Decode(text);
}

// A key file the user may not trust is named; the string then goes without.
std::optional<std::string> TDataSourceSettings::storedWhole() const
{
    const std::optional<std::string> blob = storedBlob(ProtectedConnectionStringKey);
    if (!blob)
        return std::nullopt;
    try {
        return UnprotectData(*blob);
    } catch (const Exception& error) {
        report_(error.Message());
        return std::nullopt;
    }
}

// The same for the password, when it belongs to text; one kept unbound is
// rewritten bound to text.
std::optional<std::string> TDataSourceSettings::storedPassword(const std::string& text)
{
    const std::optional<std::string> blob = storedBlob(ConnectionPasswordKey);
    if (!blob)
        return std::nullopt;
    std::optional<std::string> unbound;
    try {
        if (auto bound = UnprotectBoundData(*blob, text))
            return bound;
        unbound = UnprotectData(*blob);
    } catch (const Exception& error) {
        report_(error.Message());
        return std::nullopt;
    }
    // A file that cannot be written is named; the password is used this once.
    if (unbound && !unbound->empty()) {
        try {
            file_.WriteKeys(
                General, {{ConnectionPasswordKey, Base64Encode(ProtectBoundData(*unbound, text))}});
        } catch (const Exception& error) {
            report_(error.Message());
        }
    }
    return unbound;
}

std::string TDataSourceSettings::connectionString()
{
    std::string text = file_.ReadString(General, ConnectionStringKey, "");
    // The protected whole string counts only while it still matches the one
    // on file: a hand edit of ConnectionString wins.
    if (auto whole = storedWhole()) {
        try {
            if (splitSecrets(*whole).stored == text)
                return *whole;
        } catch (const Exception&) {
            // Not a string this program wrote; the one on file is used.
        }
        WipeData(*whole);
    }
    bool complete = true;
    try {
        complete = holdsPassword(text);
    } catch (const Exception&) {
        // Malformed text cannot take a property; the connection will say so.
    }
    if (!complete) {
        if (std::optional<std::string> password = storedPassword(text)) {
            if (!password->empty())
                text = appendPassword(text, *password);
            WipeData(*password);
        }
    }
    return text;
}

void TDataSourceSettings::save(const std::string& driver, const std::string& text)
{
    TSecretSplit split = splitSecrets(text);
    // Protected before anything is written.
    const std::string protectedPassword =
        split.password ? Base64Encode(ProtectBoundData(*split.password, split.stored))
                       : std::string();
    if (split.password)
        WipeData(*split.password);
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
