#pragma once

#include <string>

class TIniFile;

// The connection string last used with each provider, without its secrets, in
// the settings file's section [LastConnections] under the provider's name: a
// provider chosen again proposes it in the data-link dialog, never a password.
class TLastConnections {
public:
    explicit TLastConnections(TIniFile& file) : file_(file) {}

    // Keeps the string for the provider it names, when it names more than its
    // provider; a text that cannot be read is not kept. Writes only what
    // changed; throws Exception when the file cannot be read or written.
    void remember(const std::string& connectionString);

    // The string last used with the provider that initial names, when initial
    // names nothing else; otherwise, or without one kept, empty.
    std::string proposal(const std::string& initial) const;

private:
    TIniFile& file_;
};
