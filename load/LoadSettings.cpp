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
