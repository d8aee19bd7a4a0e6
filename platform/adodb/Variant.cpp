#include "platform/adodb/Variant.h"

#include <charconv>

namespace adodb {

std::string Variant::toText() const
{
    if (isInteger())
        return std::to_string(asInteger());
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

}  // namespace adodb
