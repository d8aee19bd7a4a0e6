#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>

// A small file that is read whole and replaced whole. Only a regular file of
// at most MaxSize bytes is read; a symbolic link is followed, and a write
// replaces the file it points to. A file that its permissions make read-only
// is not written. An update holds an exclusive lock on the file from reading
// it to replacing it, so writers in other processes lose nothing. The new
// content goes to a temporary file in the same folder, is flushed to the disk
// and then renamed over the old file, so a crash or a failure leaves either
// the old file or the new one. A new file is made readable by its owner only;
// an existing one keeps its permissions.
class TDurableFile {
public:
    static constexpr std::size_t MaxSize = 16 * 1024 * 1024;

    explicit TDurableFile(std::string fileName);

    // The content; nullopt when the file is missing or may not be read. Throws
    // Exception when the name is something other than a regular file or the
    // file is larger than MaxSize.
    std::optional<std::string> read() const;

    // Hands the content (empty for a missing file) to edit, which answers the
    // new content or nullopt to leave the file as it is. A missing file is made
    // only when create. Throws Exception "Unable to write to <file>" when the
    // file cannot be read whole or written.
    void update(bool create,
                const std::function<std::optional<std::string>(const std::string&)>& edit);

private:
    std::string fileName_;
};
