#include "results/RunOrigin.h"

#include <chrono>
#include <ctime>
#include <unistd.h>

#include "platform/adodb/ConnectionSecrets.h"
#include "platform/adodb/ConnectionString.h"
#include "platform/sysutils/Exception.h"

namespace {

std::string hostName()
{
    char name[256] = {};
    if (gethostname(name, sizeof name - 1) != 0)
        return {};
    return name;
}

std::string withoutSecrets(const std::string& connectionString)
{
    try {
        return adodb::splitSecrets(connectionString).stored;
    } catch (const Exception&) {
        return adodb::displayForm(connectionString);
    }
}

}  // namespace

std::string currentTimeIso8601()
{
    const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    std::tm utc{};
    gmtime_r(&now, &utc);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
    return text;
}

TRunOrigin describeOrigin(const std::string& connectionString, std::uint32_t scale,
                          const std::string& programVersion)
{
    TRunOrigin origin;
    origin.started = currentTimeIso8601();
    origin.programVersion = programVersion;
    origin.host = hostName();
    origin.connection = withoutSecrets(connectionString);
    origin.scale = scale;
    try {
        const auto properties = adodb::ConnectionString::parse(connectionString);
        origin.provider = properties.get("Provider").value_or("");
        origin.driver = properties.get("Driver").value_or(properties.get("DSN").value_or(""));
    } catch (const Exception&) {
        // Unreadable text names no provider; the run's own failure says why.
    }
    return origin;
}
