#pragma once

#include <iosfwd>

#include "framework/Schema.h"

// The progress of a generation on one line of a terminal, each report over the
// last, erased when the operation ends so that the lines after it start clean.
class TTerminalProgress {
public:
    explicit TTerminalProgress(std::ostream& err) : err_(err) {}
    void show(TableIndex table, long long done, long long total);
    void erase();

private:
    std::ostream& err_;
    bool shown_ = false;
};
