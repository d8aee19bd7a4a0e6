#pragma once

#include <array>
#include <optional>
#include <string>

// The secret key of the current user for the data protection: 32 random bytes
// in $XDG_CONFIG_HOME/zeltrin/user.key (~/.config/zeltrin/user.key when the
// variable is unset or not an absolute path). The folder is created with mode
// 0700 and the file with mode 0600; neither is ever readable by others, not
// even for a moment. Another user or another machine has another key.
//
// A key file is refused with Exception when it is not a regular file, belongs
// to another user, grants group or others any access, or is not 32 bytes long,
// and so is a folder that belongs to another user or that others may write to.
class TUserKey {
public:
    static constexpr std::size_t Size = 32;

    static std::string filePath();

    // The key, created first when there is none; of two processes creating it at
    // once, both end up with the one that was written first.
    static TUserKey loadOrCreate();
    // The key, or nullopt when no key file exists; nothing is created.
    static std::optional<TUserKey> load();

    TUserKey(const TUserKey&) = default;
    TUserKey& operator=(const TUserKey&) = default;
    ~TUserKey();  // wipes the key from memory

    const unsigned char* data() const { return bytes_.data(); }

private:
    TUserKey() = default;

    std::array<unsigned char, Size> bytes_{};
};
