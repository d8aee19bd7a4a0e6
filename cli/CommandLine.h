#pragma once

#include <iosfwd>
#include <string>
#include <vector>

// Runs a sequence of communicator operations against one connection string:
//   --connection STRING OPERATION...
// Connects once, runs the operations in order and disconnects at the end.
// Duration and progress lines go to out as the window's memos show them;
// failures go to err, and so does the progress of a generation when
// showProgress is set (err is a terminal). Returns the process exit code.
int runCommandLine(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err,
                   bool showProgress = false);
