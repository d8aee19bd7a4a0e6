#pragma once

#include <string>
#include <vector>

#include "platform/adodb/SqlDialect.h"

// A statement's parameter markers (":name" and "?", and the engine's own forms
// the dialect names) replaced by the dialect's marker form, numbered in the
// order they appear.
namespace adodb {

struct MarkedStatement {
    std::string driverText;
    std::vector<std::string> names;  // one per marker; empty for a positional one
};

MarkedStatement replacePlaceholders(const std::string& text, const SqlDialect& dialect);

}  // namespace adodb
