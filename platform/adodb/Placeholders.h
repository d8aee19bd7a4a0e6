#pragma once

#include <functional>
#include <string>
#include <vector>

// A statement's parameter markers (":name" and "?") replaced by a driver's own
// marker form, numbered in the order they appear.
namespace adodb {

struct MarkedStatement {
    std::string driverText;
    std::vector<std::string> names;  // one per marker; empty for "?"
};

// marker(i) spells the driver's marker of parameter i, counted from 0.
MarkedStatement replacePlaceholders(const std::string& text,
                                    const std::function<std::string(int)>& marker);

}  // namespace adodb
