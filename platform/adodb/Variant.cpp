#include "platform/adodb/Variant.h"

std::string Variant::toText() const
{
    if (isUInt32())
        return std::to_string(asUInt32());
    if (isInt32())
        return std::to_string(asInt32());
    if (isText())
        return asText();
    return std::string();
}
