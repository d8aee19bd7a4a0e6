#include "load/LoadSettings.h"

// The load does not run below read committed.
std::optional<adodb::IsolationLevel> parseLoadIsolation(const std::string& text)
{
    const auto level = adodb::parseIsolationLevel(text);
    if (level == adodb::IsolationLevel::ReadUncommitted)
        return std::nullopt;
    return level;
}
