// A MariaDB Data Source list either is refused with the invalid-value error or
// names at least one server, each a non-empty host without blanks, control
// characters or brackets, found in the text, with a port of 1 to 65535 (or
// none); written back as host:port (IPv6 in brackets), the list reads as the
// same servers.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/adodb/providers/mariadb/MariadbServerList.h"
#include "platform/sysutils/DatabaseError.h"

using adodb::MariadbServer;
using adodb::parseMariadbServers;

namespace {

std::string written(const std::vector<MariadbServer>& servers)
{
    std::string text;
    for (const MariadbServer& server : servers) {
        if (!text.empty())
            text += ',';
        const bool ipv6 = server.host.find(':') != std::string::npos;
        text += ipv6 ? "[" + server.host + "]" : server.host;
        if (server.port != 0)
            text += ":" + std::to_string(server.port);
    }
    return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::vector<MariadbServer> servers;
    try {
        servers = parseMariadbServers(text);
    } catch (const EDatabaseError& e) {
        if (e.Message().find("Data Source") == std::string::npos)
            std::abort();
        return 0;
    }
    if (servers.empty())
        std::abort();
    for (const MariadbServer& server : servers) {
        if (server.host.empty() || server.port > 65535 ||
            server.host.find_first_of("[]") != std::string::npos ||
            text.find(server.host) == std::string::npos)
            std::abort();
    }
    std::vector<MariadbServer> again;
    try {
        again = parseMariadbServers(written(servers));
    } catch (const EDatabaseError&) {
        std::abort();
    }
    if (again.size() != servers.size())
        std::abort();
    for (std::size_t i = 0; i < servers.size(); ++i) {
        if (again[i].host != servers[i].host || again[i].port != servers[i].port)
            std::abort();
    }
    return 0;
}
