#pragma once

#include <optional>
#include <string>

// The isolation of a connection's transactions, from the driver to the
// window. An engine may give a stricter level than the one asked for.
namespace adodb {

enum class IsolationLevel { ReadUncommitted, ReadCommitted, RepeatableRead, Serializable };

// The name of a level as the command line, the results file and the isolation
// test spell it: "read-uncommitted", "read-committed", "repeatable-read", "serializable".
inline const char* isolationLevelName(IsolationLevel level)
{
    switch (level) {
    case IsolationLevel::ReadUncommitted:
        return "read-uncommitted";
    case IsolationLevel::RepeatableRead:
        return "repeatable-read";
    case IsolationLevel::Serializable:
        return "serializable";
    case IsolationLevel::ReadCommitted:
        break;
    }
    return "read-committed";
}

// The level of such a name; nullopt for any other text.
inline std::optional<IsolationLevel> parseIsolationLevel(const std::string& name)
{
    for (const IsolationLevel level :
         {IsolationLevel::ReadUncommitted, IsolationLevel::ReadCommitted,
          IsolationLevel::RepeatableRead, IsolationLevel::Serializable})
        if (name == isolationLevelName(level))
            return level;
    return std::nullopt;
}

}  // namespace adodb
