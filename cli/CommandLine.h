#pragma once

#include <iosfwd>
#include <string>
#include <vector>

// zeltrin-cli: runs a sequence of communicator operations over one connection.
//   [--connection STRING | --connection -] OPERATION...
//   --help | --version
// The whole command line is checked before anything runs. The connection
// string comes from --connection, from in with "--connection -", or from the
// environment variable ZELTRIN_CONNECTION when --connection is absent, so that
// a password need not stand among the process arguments. Connects once, runs
// the operations in order and disconnects at the end. Returns the process exit
// code: 0 done, 1 an operation failed, 2 a usage error (nothing ran).
int runCommandLine(const std::vector<std::string>& arguments, std::istream& in, std::ostream& out,
                   std::ostream& err);
