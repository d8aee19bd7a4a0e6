#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The text of a settings file as the Windows profile functions read and write
// it (the rules are listed at TIniFile), without the file: every line kept
// byte for byte with its own ending, so lines nobody changes are written back
// unchanged.
class TIniDocument {
public:
    static constexpr std::size_t MaxValueLength = 2047;

    explicit TIniDocument(std::string_view content);

    // The value of the first key of the name in the first section of the name.
    std::optional<std::string> value(const std::string& section, const std::string& key) const;

    // Throws Exception naming the character when a name or the value holds one
    // that the format cannot carry (line breaks, NUL; "=" in a key, "]" in a
    // section). The value stays out of the message: it may be a secret.
    static void checkWritable(const std::string& section, const std::string& key,
                              const std::string& value);
    void set(const std::string& section, const std::string& key, const std::string& value);
    void remove(const std::string& section, const std::string& key);

    // Whether set or remove changed a line.
    bool changed() const { return changed_; }
    // A last line without an ending gets one, as every line before it has.
    std::string text() const;

private:
    enum class LineKind { Other, Section, Key };
    struct Line {
        std::string text;
        std::string ending;  // "\n", "\r\n", "\r", or empty on a last line without one
        LineKind kind = LineKind::Other;
        std::string name;   // section or key name, trimmed
        std::string value;  // key value, trimmed, otherwise untouched
    };

    static Line parseLine(std::string_view raw, std::string_view ending);
    // Index of the first section line of that name, or lines_.size().
    std::size_t findSection(const std::string& section) const;
    // One past the last line of the section that starts at index.
    std::size_t sectionEnd(std::size_t index) const;
    void append(std::size_t at, const std::string& text);

    std::vector<Line> lines_;
    std::string ending_ = "\n";
    bool byteOrderMark_ = false;
    bool changed_ = false;
};
