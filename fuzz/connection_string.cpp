// A connection string that parses is written so that it parses back to the
// same properties; cutting its password out and appending it again gives a
// text with the same properties and the same password.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/adodb/ConnectionString.h"
#include "platform/sysutils/Exception.h"
#include "ui/PasswordProperty.h"

namespace {

ConnectionString parseOrAbort(const std::string& text)
{
    try {
        return ConnectionString::parse(text);
    } catch (const Exception&) {
        std::abort();  // text the writer produced must be readable
    }
}

void checkPasswordRoundTrip(const std::string& text, const ConnectionString& parsed)
{
    const TPasswordSplit split = splitPassword(text);
    // What is stored keeps every property but the password, and holds none.
    ConnectionString withoutPassword = parsed;
    withoutPassword.remove("Password");
    if (!split.password && split.stored == text)
        return;
    ConnectionString stored = parseOrAbort(split.stored);
    if (holdsPassword(split.stored) || stored.get("Password").value_or("") != "")
        std::abort();
    stored.remove("Password");
    if (stored.properties() != withoutPassword.properties())
        std::abort();
    if (!split.password)
        return;
    const std::string restored = appendPassword(split.stored, *split.password);
    const ConnectionString again = parseOrAbort(restored);
    if (again.get("Password") != parsed.get("Password"))
        std::abort();
    // Every other property keeps its value, and none is added.
    if (again.properties().size() != parsed.properties().size())
        std::abort();
    for (const ConnectionString::Property& p : parsed.properties()) {
        if (again.get(p.first) != parsed.get(p.first))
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

    checkPasswordRoundTrip(text, parsed);
    return 0;
}
