#pragma once

#include <functional>
#include <string>

#include "framework/NumberFormat.h"
#include "framework/Schema.h"

// How far a long operation has come: the rows written of a table's total.
using TProgress = std::function<void(TableIndex table, long long done, long long total)>;

// The line that shows it, such as "Tabulka accounts: zapsáno 500 z 100000 řádků",
// or in the Czech style "... zapsáno 500 z 100 000 řádků".
std::string progressText(TableIndex table, long long done, long long total,
                         TNumberStyle style = TNumberStyle::Machine);
