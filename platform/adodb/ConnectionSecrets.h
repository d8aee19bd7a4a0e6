#pragma once

#include <optional>
#include <string>

// The password of a connection string: its top-level properties named
// "Password" (without regard to case and to blanks around the name). A value
// that merely holds such text inside another property is not one of them.
// When the name is repeated, the last property is the one a connection uses.

// The text with the value of every password property that is not empty
// replaced by eight asterisks, everything else as written. Text that cannot be
// read as a connection string is masked from the first "password" name onwards.
std::string displayForm(const std::string& connectionString);

struct TPasswordSplit {
    std::string stored;                   // the text without its password properties
    std::optional<std::string> password;  // the value a connection would use, when not empty
};

// Cuts every password property, with the ";" that separates it from its
// neighbour, out of a text that holds a password property with a non-empty
// value; any other text is kept whole. Throws Exception on malformed text.
TPasswordSplit splitPassword(const std::string& connectionString);

// Whether a password property with a non-empty value is there; throws
// Exception on malformed text.
bool holdsPassword(const std::string& connectionString);

// The text with ";Password=<value>" appended, the value quoted when it needs it.
std::string appendPassword(const std::string& connectionString, const std::string& password);
