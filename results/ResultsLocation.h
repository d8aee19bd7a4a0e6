#pragma once

#include <string>

class TIniFile;

// Where results are kept unless the user says otherwise:
// $XDG_DATA_HOME/zeltrin/results.db, else ~/.local/share/zeltrin/results.db
// (XDG_DATA_HOME counts only as an absolute path). Empty when neither
// variable helps.
std::string defaultResultsFile();

// Why there is no results file when defaultResultsFile is empty.
inline constexpr const char* noResultsFolder =
    "není známa složka uživatelských dat (HOME ani XDG_DATA_HOME)";

// The file the settings name in ResultsFile of [General], else the default one.
std::string resultsFileOf(const TIniFile& settings);
