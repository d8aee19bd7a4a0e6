// Encoding any bytes gives canonical text that decodes to the same bytes, and
// any text that decodes encodes back to itself.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/protect/Base64.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string input(reinterpret_cast<const char*>(data), size);

    const std::string encoded = Base64Encode(input);
    const std::optional<std::string> decoded = Base64Decode(encoded);
    if (!decoded || *decoded != input)
        std::abort();

    if (const std::optional<std::string> bytes = Base64Decode(input)) {
        if (Base64Encode(*bytes) != input)
            std::abort();
    }
    return 0;
}
