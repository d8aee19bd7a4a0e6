// A connection string that parses is written so that it parses back to the
// same properties; cutting its secrets out keeps every other property, and
// when the only secret was the password, appending it again gives the same
// properties.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/adodb/ConnectionSecrets.h"
#include "platform/adodb/ConnectionString.h"
#include "platform/sysutils/Exception.h"
#include "platform/sysutils/Text.h"

using adodb::appendPassword;
using adodb::ConnectionString;
using adodb::isSecretName;
using adodb::secretValues;
using adodb::splitSecrets;
using adodb::TSecretSplit;

namespace {

ConnectionString parseOrAbort(const std::string& text)
{
    try {
        return ConnectionString::parse(text);
    } catch (const Exception&) {
        std::abort();  // text the writer produced must be readable
    }
}

void checkSecretRoundTrip(const std::string& text, const ConnectionString& parsed)
{
    const TSecretSplit split = splitSecrets(text);
    if (!split.cut) {
        if (split.stored != text)
            std::abort();
        return;
    }
    // What is stored keeps every property whose name is not a secret one and
    // whose value holds none, and holds no secret.
    const ConnectionString stored = parseOrAbort(split.stored);
    if (!secretValues(split.stored).empty())
        std::abort();
    const std::vector<std::string> secrets = secretValues(text);
    for (const ConnectionString::Property& p : parsed.properties()) {
        if (!isSecretName(p.first) && !sameText(p.first, "Extended Properties") &&
            std::find(secrets.begin(), secrets.end(), p.second) == secrets.end() &&
            stored.get(p.first) != p.second)
            std::abort();
    }
    if (!split.onlyPassword || !split.password)
        return;
    // Every property comes back but a secret without a value, which the split
    // drops with the others: it holds nothing to keep.
    const auto kept = [](const ConnectionString& c) {
        std::vector<ConnectionString::Property> properties;
        for (const ConnectionString::Property& p : c.properties()) {
            if (!isSecretName(p.first) || !p.second.empty())
                properties.push_back(p);
        }
        return properties;
    };
    const ConnectionString again = parseOrAbort(appendPassword(split.stored, *split.password));
    const std::vector<ConnectionString::Property> before = kept(parsed);
    if (kept(again).size() != before.size())
        std::abort();
    for (const ConnectionString::Property& p : before) {
        if (again.get(p.first) != p.second)
            std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    ConnectionString parsed;
    try {
        parsed = ConnectionString::parse(text);
    } catch (const Exception&) {
        return 0;
    }
    const std::string written = parsed.toString();
    const ConnectionString reread = parseOrAbort(written);
    if (reread.properties() != parsed.properties())
        std::abort();
    if (reread.toString() != written)
        std::abort();

    checkSecretRoundTrip(text, parsed);
    return 0;
}
