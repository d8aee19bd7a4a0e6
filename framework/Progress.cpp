#include "framework/Progress.h"

std::string progressText(TableIndex table, long long done, long long total)
{
    return "Tabulka " + tableName(table) + ": zapsáno " + std::to_string(done) + " z " +
           std::to_string(total) + " řádků";
}
