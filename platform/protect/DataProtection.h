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
