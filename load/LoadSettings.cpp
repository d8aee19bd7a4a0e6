#include "load/LoadSettings.h"

std::optional<TLoadIsolation> parseLoadIsolation(const std::string& text)
{
    if (text == "read-committed")
        return TLoadIsolation::ReadCommitted;
    if (text == "repeatable-read")
        return TLoadIsolation::RepeatableRead;
    if (text == "serializable")
        return TLoadIsolation::Serializable;
    return std::nullopt;
}
