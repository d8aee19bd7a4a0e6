#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace adodb {

// The secrets of a connection string: the values of its top-level properties
// with a secret name (Password, PWD, sslpassword, any name holding "password"
// or "secret", and a misspelt password such as "Pasword" or "passwd"), and of
// such keywords inside Extended Properties, which holds a whole ODBC
// connection string. A value that holds option settings of its own with a
// secret name in them (psqlODBC's pqopt={password=... sslmode=...}, say) is a
// secret as a whole. When a name is repeated, the last property is the one a
// connection uses.

// Whether a property or ODBC keyword of this name holds a secret.
bool isSecretName(std::string_view name);

// The text with the value of every secret that is not empty replaced by
// eight asterisks, everything else as written (Extended Properties holding a
// secret is written again, in double quotes where it needs them). Text that
// cannot be read is masked from the first secret name onwards.
std::string displayForm(const std::string& connectionString);

// Every secret value that is not empty, for taking out of a message that may
// quote the text it was given. Nothing for text that cannot be read.
std::vector<std::string> secretValues(const std::string& connectionString);

struct TSecretSplit {
    std::string stored;                   // the text without its secrets
    bool cut = false;                     // whether a secret with a value was cut out
    bool onlyPassword = false;            // whether every secret cut was a top-level Password
    std::optional<std::string> password;  // then the value a connection would use, when not empty
};

// Cuts every secret property with a non-empty value anywhere in the text:
// every top-level property of a secret name, with the ";" that separates it
// from its neighbour, and the secret keywords inside Extended Properties; any
// other text is kept whole. Throws Exception on malformed text.
TSecretSplit splitSecrets(const std::string& connectionString);

// Whether a top-level Password property with a non-empty value is there;
// throws Exception on malformed text.
bool holdsPassword(const std::string& connectionString);

// The text with ";Password=<value>" appended, the value quoted when it needs it.
std::string appendPassword(const std::string& connectionString, const std::string& password);

}  // namespace adodb
