#include "results/ResultsLocation.h"

#include <cstdlib>

#include "platform/ini/IniFile.h"

std::string defaultResultsFile()
{
    const char* dataHome = std::getenv("XDG_DATA_HOME");
    if (dataHome && dataHome[0] == '/')
        return std::string(dataHome) + "/zeltrin/results.db";
    const char* home = std::getenv("HOME");
    if (home && home[0] != '\0')
        return std::string(home) + "/.local/share/zeltrin/results.db";
    return {};
}

std::string resultsFileOf(const TIniFile& settings)
{
    const std::string named = settings.ReadString("General", "ResultsFile", "");
    return named.empty() ? defaultResultsFile() : named;
}
