#pragma once

#include <iosfwd>
#include <string>
#include <vector>

#include "results/RunRecord.h"

// Runs as CSV (RFC 4180: a header row, CRLF line ends, a field with a comma,
// quote or line break in double quotes, each quote doubled). Numbers have a
// decimal point whatever the locale. A text cell starting with "=", "+", "-",
// "@", a tab or a carriage return gets an apostrophe before it, so that a
// spreadsheet shows it and never evaluates it; number cells are left as they are.

// One row per run.
void writeRunsCsv(const std::vector<TRunRecord>& runs, std::ostream& out);
// One row per second of each load run.
void writeSeriesCsv(const std::vector<TRunRecord>& runs, std::ostream& out);
// Where the series go beside a runs file: "runs.csv" -> "runs-series.csv".
std::string seriesFileName(const std::string& runsFileName);
