/*
 * Redraws one terminal line by returning to its start and clearing whatever a longer earlier text
 * left.
 */
#include "cli/TerminalProgress.h"

#include <ostream>

#include "framework/Progress.h"

void TTerminalProgress::show(TableIndex table, long long done, long long total)
{
    err_ << '\r' << progressText(table, done, total) << "\x1b[K" << std::flush;
    shown_ = true;
}

void TTerminalProgress::erase()
{
    if (shown_)
        err_ << "\r\x1b[K" << std::flush;
    shown_ = false;
}
