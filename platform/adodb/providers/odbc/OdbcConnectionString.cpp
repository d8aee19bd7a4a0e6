#include "platform/adodb/providers/odbc/OdbcConnectionString.h"

#include <string_view>

#include "platform/adodb/ConnectionString.h"
#include "platform/sysutils/DatabaseError.h"
#include "platform/sysutils/Text.h"

namespace adodb {

namespace {

// "{...}" in which every "}" but the last is doubled: one value to any parser
// that follows the ODBC grammar.
bool isBracedValue(std::string_view value) {
    if (value.size() < 2 || value.front() != '{' || value.back() != '}') {
        return false;
    }
    for (std::size_t i = 1; i + 1 < value.size(); ++i) {
        if (value[i] == '}') {
            if (i + 2 >= value.size() || value[i + 1] != '}') {
                return false;
            }
            ++i;
        }
    }
    return true;
}

// The characters the ODBC grammar does not allow in a keyword.
void checkKeyword(const std::string& name) {
    if (name.empty() || name.find_first_of("[]{}(),;?*=!@") != std::string::npos) {
        throw EDatabaseError(DatabaseErrorKind::Connection, "ODBC: the keyword \"" + name +
                        "\" is empty or holds a character an ODBC keyword cannot hold");
    }
}

// Extended Properties is passed on whole; it must not leave a brace open that
// would swallow what follows it.
void checkExtendedProperties(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size()) {
        std::size_t equals = text.find('=', i);
        std::size_t semicolon = text.find(';', i);
        if (equals == std::string_view::npos || semicolon < equals) {
            i = semicolon == std::string_view::npos ? text.size() : semicolon + 1;
            continue;
        }
        i = equals + 1;
        if (i < text.size() && text[i] == '{') {
            for (++i;; ++i) {
                if (i >= text.size()) {
                    throw EDatabaseError(DatabaseErrorKind::Connection, "ODBC: Extended Properties holds a value whose brace is never closed");
                }
                if (text[i] == '}') {
                    if (i + 1 < text.size() && text[i + 1] == '}') {
                        ++i;
                        continue;
                    }
                    ++i;
                    break;
                }
            }
        }
        semicolon = text.find(';', i);
        i = semicolon == std::string_view::npos ? text.size() : semicolon + 1;
    }
}

}  // namespace

std::string odbcAttributeValue(const std::string& value) {
    if (isBracedValue(value) || value.find_first_of(";{}") == std::string::npos) {
        return value;
    }
    return '{' + doubledQuotes(value, '}') + '}';
}

std::string odbcConnectionString(const ConnectionString& properties) {
    std::string result;
    std::string extended;
    for (const auto& [name, value] : properties.properties()) {
        if (sameText(name, "Provider")) {
            continue;
        }
        // The driver manager reads the string up to its first NUL.
        if (value.find('\0') != std::string::npos) {
            throw EDatabaseError(DatabaseErrorKind::Connection, "ODBC: the value of \"" + name + "\" holds a NUL character");
        }
        if (sameText(name, "Extended Properties")) {
            checkExtendedProperties(value);
            // Blanks and separators at either end would leave an empty
            // property when appended.
            extended = trimmed(value, " \t;");
            continue;
        }
        std::string keyword = name;
        if (sameText(name, "User ID")) {
            keyword = "UID";
        } else if (sameText(name, "Password")) {
            keyword = "PWD";
        }
        checkKeyword(keyword);
        result += keyword + "=" + odbcAttributeValue(value) + ";";
    }
    result += extended;
    return result;
}

}  // namespace adodb
