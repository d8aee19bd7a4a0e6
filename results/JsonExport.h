#pragma once

#include <iosfwd>
#include <vector>

#include "results/RunRecord.h"

// Runs as one JSON object: {"runs": [...]}, each run with its id, kind,
// provider, engine, started (ISO 8601), where it ran and its duration lines;
// a load run adds its settings, tps, latency, retries and series (the
// per-second points) and histogram, a conflict test its outcome, an isolation
// run its payload.
void writeRunsJson(const std::vector<TRunRecord>& runs, std::ostream& out);
