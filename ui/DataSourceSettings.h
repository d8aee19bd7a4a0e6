#pragma once

#include <functional>
#include <optional>
#include <string>

class TIniFile;

// The data source kept in the [General] section of the settings file: the
// provider, the connection string without its secrets, and the secrets
// protected for the user. A string whose only secret is its Password keeps it
// in ConnectionPassword, bound to the string on file: changed by hand (another
// host or port), the string goes without the password, which would otherwise
// be sent to whoever answers there. One with any other secret (PWD,
// sslpassword, one inside Extended Properties) is kept whole in
// ProtectedConnectionString, beside its form without secrets, and counts only
// while that form is the string on file.
//
// ConnectionPassword keeps its name and its one line of Base64: earlier
// versions wrote the password unbound there (ProtectData), this one bound
// (ProtectBoundData). Each blob opens under its own construction only, so the
// two never pass for each other; an unbound one is used once more and
// rewritten bound.
class TDataSourceSettings {
public:
    // A secret the user's key cannot open is reported with the key's message;
    // the string then goes without it. So is a rewrite that cannot be written.
    using Report = std::function<void(const std::string& message)>;

    TDataSourceSettings(TIniFile& file, Report report);

    // The provider on file; empty when there is none.
    std::string driver() const;
    // The string on file with its secrets put back. A password kept unbound
    // is rewritten bound to the string on file.
    std::string connectionString();
    // The provider and the string, in one replacement of the file: a new
    // string is never paired with an old secret, and a refused key leaves the
    // file as it was.
    void save(const std::string& driver, const std::string& connectionString);

private:
    std::optional<std::string> storedBlob(const std::string& key) const;
    std::optional<std::string> storedWhole() const;
    // The password of ConnectionPassword for the string on file, when it still
    // belongs to it.
    std::optional<std::string> storedPassword(const std::string& text);

    TIniFile& file_;
    Report report_;
};
