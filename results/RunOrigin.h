#pragma once

#include <cstdint>
#include <string>

#include "results/RunRecord.h"

// Where a run starting now runs: the time, this program's version, the host,
// the provider and the ODBC driver named in the connection string, and the
// string itself with every secret cut out (masked from the first secret name
// on when it cannot be read). The engine is what the session's connection answers.
TRunOrigin describeOrigin(const std::string& connectionString, std::uint32_t scale,
                          const std::string& programVersion);

// The current time in UTC as ISO 8601, to the second: "2026-12-16T21:34:18Z".
std::string currentTimeIso8601();
