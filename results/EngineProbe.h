#pragma once

#include <string>

#include "results/RunRecord.h"

// Asks the data source which engine it is and its version, over a connection
// of its own, and fills them into the origin. Throws the data source's error
// when it cannot be reached or answers neither question.
void probeEngine(const std::string& connectionString, TRunOrigin& origin);
