#pragma once

#include <string>

#include "results/ResultsDatabase.h"

// Where a results file may lie. SQLite opens files beside it (the journal
// "-wal" and its index "-shm") by name, and applies a journal it finds there;
// whoever may write the folder may plant one, or put another file in the
// file's place. So a results file is opened only in a folder no one but its
// owner can write, under folders where others cannot move it away (writable by
// others only with the sticky bit, as /tmp); recording needs the folder to be
// the user's own. The file itself is never reached through a symbolic link.
namespace results_path {

// Whether the file is there; throws Exception for a symbolic link or anything
// but a plain file under that name.
bool existsAsPlainFile(const std::string& fileName);

// Throws Exception naming the folder and why, unless the file's folder is one
// a results file may be opened in for this access.
void checkFolder(const std::string& fileName, TResultsAccess access);

// Whether SQLite can open the index of the file's WAL journal: it is there,
// or the user may write the folder to make it.
bool journalIndexCanBeMade(const std::string& fileName);

// Makes the file's missing folders, each readable by the user alone (0700).
void createFolders(const std::string& fileName);

// Makes the file empty and readable by the user alone (0600), unless another
// program made it first; never through a symbolic link.
void createFile(const std::string& fileName);

}  // namespace results_path
