#include "platform/protect/DataProtection.h"

#include <sodium.h>

#include "platform/protect/UserKey.h"

static_assert(TUserKey::Size == crypto_secretbox_KEYBYTES);

namespace {

unsigned char* bytes(std::string& s)
{
    return reinterpret_cast<unsigned char*>(s.data());
}
const unsigned char* bytes(const std::string& s)
{
    return reinterpret_cast<const unsigned char*>(s.data());
}

}  // namespace

std::string ProtectData(const std::string& plaintext)
{
    const TUserKey key = TUserKey::loadOrCreate();
    std::string blob(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES + plaintext.size(),
                     '\0');
    randombytes_buf(bytes(blob), crypto_secretbox_NONCEBYTES);
    crypto_secretbox_easy(bytes(blob) + crypto_secretbox_NONCEBYTES, bytes(plaintext),
                          plaintext.size(), bytes(blob), key.data());
    return blob;
}

std::optional<std::string> UnprotectData(const std::string& blob)
{
    constexpr std::size_t overhead = crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES;
    if (blob.size() < overhead)
        return std::nullopt;
    const auto key = TUserKey::load();
    if (!key)
        return std::nullopt;
    std::string plaintext(blob.size() - overhead, '\0');
    if (crypto_secretbox_open_easy(bytes(plaintext), bytes(blob) + crypto_secretbox_NONCEBYTES,
                                   blob.size() - crypto_secretbox_NONCEBYTES, bytes(blob),
                                   key->data()) != 0)
        return std::nullopt;
    return plaintext;
}
