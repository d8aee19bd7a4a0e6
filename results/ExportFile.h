#pragma once

#include <functional>
#include <iosfwd>
#include <string>
#include <vector>

// Files an export writes: each opened without following a symbolic link,
// created readable by the user alone (0600) as the results file is, and never
// the results file itself nor its journal, whatever name or link leads there
// (the device and inode count, not the name). Every target is checked before
// the first is written, so a refused export writes nothing.
struct TExportFile {
    std::string name;
    std::function<void(std::ostream&)> write;
};

// Throws Exception naming the file and why ("Soubor ... nelze zapsat: ...").
void writeExportFiles(const std::vector<TExportFile>& files, const std::string& resultsFile);
