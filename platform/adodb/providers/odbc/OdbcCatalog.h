#pragma once

#include <string>
#include <vector>

// What the ODBC driver manager knows of this machine, for the connection dialog.
namespace adodb {

// The names of the installed ODBC drivers, in the driver manager's order.
std::vector<std::string> odbcDriverNames();
// The names of the user and system data sources, in the driver manager's order.
std::vector<std::string> odbcDataSourceNames();

}  // namespace adodb
