#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "platform/ini/DurableFile.h"
#include "platform/ini/IniDocument.h"

// A settings file in the INI format, read and written the way the Windows
// profile functions do it:
//
//  - "[name]" starts a section, "key=value" is a key; section and key names are
//    compared without regard to ASCII case and to blanks around them. The first
//    section of a name and its first key of a name count.
//  - A line ends at CR, LF or CRLF. A UTF-8 byte-order mark before the first
//    line is not part of it.
//  - A value is read with blanks (space, tab) around it trimmed, one pair of
//    matching surrounding quotes (" or ') removed, cut at a NUL byte and then
//    cut to 2047 characters (UTF-8 code points).
//  - A write changes its keys and keeps every other line as it was, with its
//    own line end: comments, other sections, lines that are neither, their
//    order, the byte-order mark. A missing section is appended at the end, a
//    missing key after the last line of its section; a new line ends as the
//    file's first line does (LF in a file without one).
//  - A value that reading would change (blanks around it, surrounding quotes)
//    is written inside double quotes, so that it reads back unchanged.
//
// The file is treated as an editor treats it, through TDurableFile: only a
// regular file of at most MaxFileSize bytes is read, a write follows a
// symbolic link, holds an exclusive lock from reading to replacing, so writers
// in other processes that change other keys lose nothing, and leaves either
// the old file or the new one. A new file is made readable by its owner only
// (it holds connection details).
//
// The file is read anew for every call; nothing is cached.
class TIniFile {
public:
    static constexpr std::size_t MaxValueLength = TIniDocument::MaxValueLength;
    static constexpr std::size_t MaxFileSize = TDurableFile::MaxSize;

    // One key of a section to write: its new value, or no value to remove it.
    struct Entry {
        std::string key;
        std::optional<std::string> value;
    };

    explicit TIniFile(std::string fileName);

    const std::string& FileName() const { return fileName_; }

    // The default when the file, the section or the key is missing or the file
    // may not be read. Throws Exception when the name is something other than
    // a regular file or the file is larger than MaxFileSize.
    std::string ReadString(const std::string& section, const std::string& key,
                           const std::string& defaultValue) const;

    // Creates the file and the section when missing. Throws Exception
    // "Unable to write to <file>" when the file cannot be written, and
    // Exception naming the character when a name or the value holds one that
    // the format cannot carry (line breaks, NUL; "=" in a key, "]" in a section).
    void WriteString(const std::string& section, const std::string& key, const std::string& value);

    // Removes every line of the key in the section; writes only when one was there.
    void DeleteKey(const std::string& section, const std::string& key);

    // Writes and removes the keys of one section in one replacement of the
    // file: another reader sees all of them changed or none. Checks every
    // entry before anything is written. Writes nothing when only removals
    // were asked and none of the keys was there.
    void WriteKeys(const std::string& section, const std::vector<Entry>& entries);

private:
    std::string fileName_;
};
