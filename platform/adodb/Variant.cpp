#include "platform/adodb/Variant.h"

#include <charconv>

std::string Variant::toText() const
{
    if (isUInt32())
        return std::to_string(asUInt32());
    if (isInt32())
        return std::to_string(asInt32());
    if (isInt64())
        return std::to_string(asInt64());
    if (isReal()) {
        char buffer[32];
        const auto result = std::to_chars(buffer, buffer + sizeof buffer, asReal());
        return std::string(buffer, result.ptr);
    }
    if (isText())
        return asText();
    if (isBlob())
        return asBlob();
    return std::string();
}
