#pragma once

#include <iosfwd>
#include <vector>

#include "results/RunRecord.h"

// Runs as one JSON object: {"runs": [...]}, each run with its id, kind,
// provider, engine, started (ISO 8601), where it ran and its duration lines;
// a load run adds its settings, tps, latency, retries and series (the
// per-second points) and histogram, a conflict test its outcome, an isolation
// run its payload. A payload nested deeper than 64 levels or longer than
// 1 MiB throws Exception: no program of ours wrote it.
void writeRunsJson(const std::vector<TRunRecord>& runs, std::ostream& out);
