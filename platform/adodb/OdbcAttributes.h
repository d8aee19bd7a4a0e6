#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace adodb {

// An ODBC connection string as the ODBC grammar reads it: keyword=value
// attributes separated by ";"; a value that starts with "{" runs to the "}"
// that is not doubled, may hold ";", and "}}" in it stands for "}". The core
// reads one where a property holds a whole ODBC string (Extended Properties).
struct OdbcAttribute {
    std::string keyword;     // without surrounding blanks
    std::string value;       // without its braces, "}}" read as "}"
    std::size_t begin;       // first character of the keyword
    std::size_t valueBegin;  // first character of the value as written (a brace)
    std::size_t valueEnd;    // past the value as written (its closing brace)
    std::size_t end;         // past the ";" that ends the attribute, or the text's length
};

// Throws malformedConnectionString naming the position, never the text, of a
// brace that is never closed or of text after a closing brace.
std::vector<OdbcAttribute> scanOdbcAttributes(std::string_view text);

// The value as one ODBC attribute value: in braces, "}" doubled, when it holds
// ";", "{" or "}"; a value already written as one well-formed braced value is
// taken as it stands.
std::string bracedOdbcValue(const std::string& value);

}  // namespace adodb
