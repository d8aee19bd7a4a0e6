#pragma once

#include <optional>
#include <string>
#include <string_view>

// Base64 of RFC 4648: the standard alphabet, padded with "=" to a multiple of
// four characters, no line breaks.
std::string Base64Encode(std::string_view data);

// The bytes, or nullopt for text that is not canonical Base64: a character
// outside the alphabet (blanks and line breaks included), a length that is not
// a multiple of four, "=" anywhere but in the last two places, or padding bits
// that are not zero.
std::optional<std::string> Base64Decode(std::string_view text);
