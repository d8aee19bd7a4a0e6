#include "load/LoadSettings.h"

// The load does not run below read committed.
std::optional<adodb::IsolationLevel> parseLoadIsolation(const std::string& text)
{
    const auto level = adodb::parseIsolationLevel(text);
    if (level == adodb::IsolationLevel::ReadUncommitted)
        return std::nullopt;
    return level;
}

std::string isolationCaption(adodb::IsolationLevel level)
{
    switch (level) {
    case adodb::IsolationLevel::ReadUncommitted:
        return "Čtení nepotvrzených dat";
    case adodb::IsolationLevel::RepeatableRead:
        return "Opakovatelné čtení";
    case adodb::IsolationLevel::Serializable:
        return "Serializovatelnost";
    case adodb::IsolationLevel::ReadCommitted:
        break;
    }
    return "Čtení potvrzených dat";
}

std::string isolationCaption(const std::string& text)
{
    const std::optional<adodb::IsolationLevel> level = parseLoadIsolation(text);
    return level ? isolationCaption(*level) : text;
}
