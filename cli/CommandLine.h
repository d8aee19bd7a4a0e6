#pragma once

#include <iosfwd>
#include <string>
#include <vector>

// Runs a sequence of communicator operations against a connection string:
//   --connection STRING [--connection STRING...] [--scale N] OPERATION...
// Connects once (to the first string), runs the operations in order and
// disconnects at the end. Only the load test uses further strings: it spreads
// its clients over all of them.
// Duration and progress lines go to out as the window's memos show them;
// failures go to err. Returns the process exit code.
int runCommandLine(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err);
