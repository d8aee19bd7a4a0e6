#pragma once

#include <string>
#include <vector>

namespace adodb {

// One server of a Data Source list; port 0 takes the Port property.
struct MariadbServer {
    std::string host;
    unsigned port = 0;
};

// The servers of a Data Source that names one or several, separated by ",",
// each a host name or address with ":port" where it has its own port; an IPv6
// address stands in brackets where it has a port ("[::1]:3306"). Throws the
// invalid value error for an empty name, one holding a blank, a control
// character or a bracket, or a port that is not 1 to 65535.
std::vector<MariadbServer> parseMariadbServers(const std::string& dataSource);

}  // namespace adodb
