#include "framework/Progress.h"

std::string progressText(TableIndex table, long long done, long long total, TNumberStyle style)
{
    return "Tabulka " + tableName(table) + ": zapsáno " + formatCount(done, style) + " z " +
           formatCount(total, style) + " řádků";
}
