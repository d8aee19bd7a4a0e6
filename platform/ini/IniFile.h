#pragma once

#include <cstddef>
#include <string>

// A settings file in the INI format, read and written the way the Windows
// profile functions do it:
//
//  - "[name]" starts a section, "key=value" is a key; section and key names are
//    compared without regard to ASCII case and to blanks around them. The first
//    section of a name and its first key of a name count.
//  - A value is read with blanks (space, tab) around it trimmed, one pair of
//    matching surrounding quotes (" or ') removed, cut at a NUL byte and then
//    cut to 2047 characters (UTF-8 code points).
//  - A write changes one key and keeps every other line as it was: comments,
//    other sections, lines that are neither, their order. A missing section is
//    appended at the end, a missing key after the last line of its section.
//  - A value that reading would change (blanks around it, surrounding quotes)
//    is written inside double quotes, so that it reads back unchanged.
//
// The file is read anew for every call; nothing is cached. Every write goes to
// a temporary file in the same folder, is flushed to the disk and then renamed
// over the old file, so a crash leaves either the old file or the new one. A
// new file is made readable by its owner only (it holds connection details);
// an existing one keeps its permissions.
class TIniFile {
public:
    static constexpr std::size_t MaxValueLength = 2047;

    explicit TIniFile(std::string fileName);

    const std::string& FileName() const { return fileName_; }

    // The default when the file, the section or the key is missing or unreadable.
    std::string ReadString(const std::string& section, const std::string& key,
                           const std::string& defaultValue) const;

    // Creates the file and the section when missing. Throws Exception
    // "Unable to write to <file>" when the file cannot be written, and
    // Exception naming the character when a name or the value holds one that
    // the format cannot carry (line breaks, NUL; "=" in a key, "]" in a section).
    void WriteString(const std::string& section, const std::string& key,
                     const std::string& value);

    // Removes every line of the key in the section; writes only when one was there.
    void DeleteKey(const std::string& section, const std::string& key);

private:
    std::string fileName_;
};
