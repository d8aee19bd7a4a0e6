#pragma once

#include <string>

struct TLoadResult;

// A load run's summary as one line of JSON, for a program to read: clients,
// completed and failed transactions, tps, latency in milliseconds, retries by
// kind, the first failure, what broke the run off, the consistency check
// (null when it could not be made) and whether the run succeeded.
std::string loadSummaryJson(const TLoadResult& result);
