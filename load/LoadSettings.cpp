#include "load/LoadSettings.h"

std::optional<adodb::IsolationLevel> parseLoadIsolation(const std::string& text)
{
    if (text == "read-committed")
        return adodb::IsolationLevel::ReadCommitted;
    if (text == "repeatable-read")
        return adodb::IsolationLevel::RepeatableRead;
    if (text == "serializable")
        return adodb::IsolationLevel::Serializable;
    return std::nullopt;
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
