#include "platform/protect/Base64.h"

#include <sodium.h>

std::string Base64Encode(std::string_view data)
{
    constexpr int variant = sodium_base64_VARIANT_ORIGINAL;
    // The length holds the terminating NUL that libsodium writes.
    std::string out(sodium_base64_ENCODED_LEN(data.size(), variant), '\0');
    sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(data.data()),
                      data.size(), variant);
    out.pop_back();
    return out;
}

// libsodium refuses a character outside the alphabet when it is given none to
// skip, padding that is missing or misplaced, text left after the padding and
// padding bits that are not zero. It reads some bytes above 0x7F as letters
// of the alphabet, though, so those and a length that is not a multiple of
// four are refused here.
std::optional<std::string> Base64Decode(std::string_view text)
{
    constexpr std::string_view alphabet =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/=";
    if (text.size() % 4 != 0 || text.find_first_not_of(alphabet) != std::string_view::npos)
        return std::nullopt;
    std::string out(text.size() / 4 * 3, '\0');
    std::size_t length = 0;
    if (sodium_base642bin(reinterpret_cast<unsigned char*>(out.data()), out.size(), text.data(),
                          text.size(), nullptr, &length, nullptr,
                          sodium_base64_VARIANT_ORIGINAL) != 0)
        return std::nullopt;
    out.resize(length);
    return out;
}
