#pragma once

#include <optional>
#include <string>

// Protects data for the current user, as CryptProtectData does on Windows:
// only the same user on the same machine can unprotect it. The blob is the
// random nonce followed by the XSalsa20-Poly1305 ciphertext (libsodium's
// crypto_secretbox) under the user's key (TUserKey).

// Creates the user's key on first use. Throws Exception when the key file is
// refused or cannot be made.
std::string ProtectData(const std::string& plaintext);

// nullopt when the blob was not made with this user's key, was changed or cut,
// or when the user has no key yet. Throws Exception when the key file is refused.
std::optional<std::string> UnprotectData(const std::string& blob);

// The same, bound to a context that travels beside the blob in the clear (the
// connection string a password belongs to): the blob opens only with the very
// context it was made with. The blob is the random nonce followed by the
// XChaCha20-Poly1305 ciphertext (crypto_aead_xchacha20poly1305_ietf) with the
// context as its associated data, under a subkey of the user's key kept for
// this use alone; a blob of ProtectData never opens here, nor one of these there.
std::string ProtectBoundData(const std::string& plaintext, const std::string& context);
std::optional<std::string> UnprotectBoundData(const std::string& blob, const std::string& context);

// Overwrites the bytes of a secret that is no longer needed and empties it.
void WipeData(std::string& data);
