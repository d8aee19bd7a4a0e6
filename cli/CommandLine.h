#pragma once

#include <iosfwd>
#include <string>
#include <vector>

// zeltrin-cli: runs a sequence of communicator operations over one connection.
//   [--connection STRING | --connection -]... [--scale N] OPERATION...
//   --help | --version
// The whole command line is checked before anything runs. The connection
// string comes from --connection, from in with "--connection -", or from the
// environment variable ZELTRIN_CONNECTION when --connection is absent, so that
// a password need not stand among the process arguments. Connects once (to the
// first string), runs the operations in order and disconnects at the end. Only
// the load test uses further strings: it spreads its clients over all of them.
// Returns the process exit code: 0 done, 1 an operation failed, 2 a usage error
// (nothing ran). With showProgress (err is a terminal) a generation shows its
// progress on err.
int runCommandLine(const std::vector<std::string>& arguments, std::istream& in, std::ostream& out,
                   std::ostream& err, bool showProgress = false);
