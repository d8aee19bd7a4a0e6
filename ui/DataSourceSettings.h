#pragma once

#include <functional>
#include <optional>
#include <string>

class TIniFile;

// The data source kept in the [General] section of the settings file: the
// provider, the connection string without its secrets, and the secrets
// protected for the user. A string whose only secret is its Password keeps it
// in ConnectionPassword; one with any other secret (PWD, sslpassword, one
// inside Extended Properties) is kept whole in ProtectedConnectionString,
// beside its form without secrets.
class TDataSourceSettings {
public:
    // A secret the user's key cannot open is reported with the key's message;
    // the string then goes without it.
    using Report = std::function<void(const std::string& message)>;

    TDataSourceSettings(TIniFile& file, Report report);

    // The provider on file; empty when there is none.
    std::string driver() const;
    // The string on file with its secrets put back.
    std::string connectionString() const;
    // The provider and the string, in one replacement of the file: a new
    // string is never paired with an old secret, and a refused key leaves the
    // file as it was.
    void save(const std::string& driver, const std::string& connectionString);

private:
    std::optional<std::string> storedSecret(const std::string& key) const;

    TIniFile& file_;
    Report report_;
};
