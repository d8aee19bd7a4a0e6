#include "platform/protect/DataProtection.h"

#include <sodium.h>

#include <array>

#include "platform/protect/UserKey.h"

static_assert(TUserKey::Size == crypto_secretbox_KEYBYTES);
static_assert(TUserKey::Size == crypto_kdf_KEYBYTES);
static_assert(crypto_kdf_BYTES_MAX >= crypto_aead_xchacha20poly1305_ietf_KEYBYTES);

namespace {

unsigned char* bytes(std::string& s)
{
    return reinterpret_cast<unsigned char*>(s.data());
}
const unsigned char* bytes(const std::string& s)
{
    return reinterpret_cast<const unsigned char*>(s.data());
}

// The key of the bound blobs, derived from the user's key, so that no key
// serves two constructions; wiped when it goes.
class TBoundKey {
public:
    explicit TBoundKey(const TUserKey& userKey)
    {
        crypto_kdf_derive_from_key(bytes_.data(), bytes_.size(), 1, "ZlBound1", userKey.data());
    }
    ~TBoundKey() { sodium_memzero(bytes_.data(), bytes_.size()); }
    TBoundKey(const TBoundKey&) = delete;
    TBoundKey& operator=(const TBoundKey&) = delete;

    const unsigned char* data() const { return bytes_.data(); }

private:
    std::array<unsigned char, crypto_aead_xchacha20poly1305_ietf_KEYBYTES> bytes_{};
};

constexpr std::size_t boundOverhead =
    crypto_aead_xchacha20poly1305_ietf_NPUBBYTES + crypto_aead_xchacha20poly1305_ietf_ABYTES;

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

std::string ProtectBoundData(const std::string& plaintext, const std::string& context)
{
    const TBoundKey key(TUserKey::loadOrCreate());
    std::string blob(boundOverhead + plaintext.size(), '\0');
    randombytes_buf(bytes(blob), crypto_aead_xchacha20poly1305_ietf_NPUBBYTES);
    crypto_aead_xchacha20poly1305_ietf_encrypt(
        bytes(blob) + crypto_aead_xchacha20poly1305_ietf_NPUBBYTES, nullptr, bytes(plaintext),
        plaintext.size(), bytes(context), context.size(), nullptr, bytes(blob), key.data());
    return blob;
}

std::optional<std::string> UnprotectBoundData(const std::string& blob, const std::string& context)
{
    if (blob.size() < boundOverhead)
        return std::nullopt;
    const auto userKey = TUserKey::load();
    if (!userKey)
        return std::nullopt;
    const TBoundKey key(*userKey);
    std::string plaintext(blob.size() - boundOverhead, '\0');
    if (crypto_aead_xchacha20poly1305_ietf_decrypt(
            bytes(plaintext), nullptr, nullptr,
            bytes(blob) + crypto_aead_xchacha20poly1305_ietf_NPUBBYTES,
            blob.size() - crypto_aead_xchacha20poly1305_ietf_NPUBBYTES, bytes(context),
            context.size(), bytes(blob), key.data()) != 0)
        return std::nullopt;
    return plaintext;
}

void WipeData(std::string& data)
{
    sodium_memzero(data.data(), data.size());
    data.clear();
}
