#include "platform/ini/IniFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <functional>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/sysutils/Exception.h"
#include "platform/sysutils/Text.h"

namespace {

enum class LineKind { Other, Section, Key };

// One line as the profile functions see it; raw keeps it byte for byte
// (without its "\n") so that lines nobody changes are written back unchanged.
struct Line {
    std::string raw;
    LineKind kind = LineKind::Other;
    std::string name;   // section or key name, trimmed
    std::string value;  // key value, trimmed, otherwise untouched
};

// The profile functions trim spaces and tabs only.
std::string_view trim(std::string_view s) { return trimmed(s, " \t"); }

std::string_view withoutCarriageReturn(std::string_view raw) {
    if (!raw.empty() && raw.back() == '\r') raw.remove_suffix(1);
    return raw;
}

bool sameName(std::string_view a, std::string_view b) { return sameText(trim(a), trim(b)); }

Line parseLine(std::string raw) {
    Line line;
    const std::string_view text = trim(withoutCarriageReturn(raw));
    if (!text.empty() && text.front() == '[') {
        const auto close = text.find(']');
        if (close != std::string_view::npos) {
            line.kind = LineKind::Section;
            line.name = trim(text.substr(1, close - 1));
        }
    } else if (const auto eq = text.find('='); eq != std::string_view::npos) {
        const auto name = trim(text.substr(0, eq));
        if (!name.empty()) {
            line.kind = LineKind::Key;
            line.name = name;
            line.value = trim(text.substr(eq + 1));
        }
    }
    line.raw = std::move(raw);
    return line;
}

enum class ReadResult { Read, Missing, Failed };

// Hands every line of the file to onLine until it answers false. Memory use is
// bounded by the longest line, not by the size of the file.
ReadResult forEachLine(const std::string& fileName, const std::function<bool(std::string)>& onLine) {
    const int fd = ::open(fileName.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return errno == ENOENT ? ReadResult::Missing : ReadResult::Failed;
    std::string pending;
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            ::close(fd);
            return ReadResult::Failed;
        }
        if (n == 0) break;
        std::string_view chunk(buffer, static_cast<std::size_t>(n));
        for (auto nl = chunk.find('\n'); nl != std::string_view::npos; nl = chunk.find('\n')) {
            pending.append(chunk.substr(0, nl));
            chunk.remove_prefix(nl + 1);
            if (!onLine(std::exchange(pending, {}))) {
                ::close(fd);
                return ReadResult::Read;
            }
        }
        pending.append(chunk);
    }
    ::close(fd);
    if (!pending.empty()) onLine(std::move(pending));
    return ReadResult::Read;
}

// The value as the profile functions return it from the trimmed text after "=".
std::string readValue(std::string_view value) {
    value = value.substr(0, value.find('\0'));
    value = trim(value);
    if (value.size() >= 2 && value.front() == value.back() &&
        (value.front() == '"' || value.front() == '\''))
        value = value.substr(1, value.size() - 2);
    std::size_t characters = 0;
    for (std::size_t i = 0; i < value.size(); ++i) {
        const bool startsCharacter = (static_cast<unsigned char>(value[i]) & 0xC0) != 0x80;
        if (startsCharacter && ++characters > TIniFile::MaxValueLength) return std::string(value.substr(0, i));
    }
    return std::string(value);
}

// The text after "=" that reads back as value.
std::string writtenValue(const std::string& value) {
    const bool changedByReading =
        !value.empty() && (trim(value).size() != value.size() ||
                           (value.size() >= 2 && value.front() == value.back() &&
                            (value.front() == '"' || value.front() == '\'')));
    return changedByReading ? '"' + value + '"' : value;
}

bool holdsLineBreakOrNul(std::string_view s) {
    return s.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos;
}

void checkWritable(const std::string& section, const std::string& key, const std::string& value) {
    if (holdsLineBreakOrNul(section) || section.find(']') != std::string::npos)
        throw Exception("The section name \"" + section + "\" cannot be stored in a settings file");
    const auto name = trim(key);
    if (name.empty() || holdsLineBreakOrNul(key) || key.find('=') != std::string::npos ||
        name.front() == '[')
        throw Exception("The key name \"" + key + "\" cannot be stored in a settings file");
    // The value itself stays out of the message: it may be a secret.
    if (holdsLineBreakOrNul(value))
        throw Exception("The value of the key \"" + key +
                        "\" holds a line break or a NUL character and cannot be stored in a settings file");
}

class Document {
public:
    explicit Document(const std::string& fileName) {
        const auto result = forEachLine(fileName, [this](std::string raw) {
            lines_.push_back(parseLine(std::move(raw)));
            return true;
        });
        // Writing over a file that could not be read would lose its other lines.
        if (result == ReadResult::Failed) throw Exception("Unable to write to " + fileName);
        crlf_ = !lines_.empty() && !lines_.front().raw.empty() && lines_.front().raw.back() == '\r';
    }

    // Index of the first section line of that name, or lines_.size().
    std::size_t findSection(const std::string& section) const {
        for (std::size_t i = 0; i < lines_.size(); ++i)
            if (lines_[i].kind == LineKind::Section && sameName(lines_[i].name, section)) return i;
        return lines_.size();
    }

    // One past the last line of the section that starts at index.
    std::size_t sectionEnd(std::size_t index) const {
        std::size_t end = index + 1;
        while (end < lines_.size() && lines_[end].kind != LineKind::Section) ++end;
        return end;
    }

    void set(const std::string& section, const std::string& key, const std::string& value) {
        const std::string text = std::string(trim(key)) + "=" + writtenValue(value);
        const auto start = findSection(section);
        if (start == lines_.size()) {
            append(lines_.size(), "[" + std::string(trim(section)) + "]");
            append(lines_.size(), text);
            return;
        }
        const auto end = sectionEnd(start);
        std::size_t last = start;
        for (std::size_t i = start + 1; i < end; ++i) {
            if (lines_[i].kind == LineKind::Key && sameName(lines_[i].name, key)) {
                lines_[i] = newLine(text);
                return;
            }
            if (!trim(withoutCarriageReturn(lines_[i].raw)).empty()) last = i;
        }
        append(last + 1, text);
    }

    bool remove(const std::string& section, const std::string& key) {
        const auto start = findSection(section);
        if (start == lines_.size()) return false;
        const auto end = sectionEnd(start);
        const auto before = lines_.size();
        std::erase_if(lines_, [&, i = std::size_t{0}](const Line& line) mutable {
            const auto index = i++;
            return index > start && index < end && line.kind == LineKind::Key &&
                   sameName(line.name, key);
        });
        return lines_.size() != before;
    }

    std::string text() const {
        std::string out;
        for (const auto& line : lines_) {
            out += line.raw;
            out += '\n';
        }
        return out;
    }

private:
    Line newLine(const std::string& text) const { return parseLine(crlf_ ? text + "\r" : text); }
    void append(std::size_t at, const std::string& text) {
        lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(at), newLine(text));
    }

    std::vector<Line> lines_;
    bool crlf_ = false;
};

std::string folderOf(const std::string& fileName) {
    const auto slash = fileName.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : fileName.substr(0, slash);
}

bool writeAll(int fd, const std::string& content) {
    std::size_t done = 0;
    while (done < content.size()) {
        const ssize_t n = ::write(fd, content.data() + done, content.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

// A new file is private to its owner (it holds connection details); an existing
// one keeps its permissions.
bool replaceFile(const std::string& fileName, const std::string& content) {
    std::string temporary = fileName + ".XXXXXX";
    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0) return false;
    struct stat old {};
    bool ok = writeAll(fd, content);
    if (ok && ::stat(fileName.c_str(), &old) == 0) ok = ::fchmod(fd, old.st_mode & 07777) == 0;
    ok = ok && ::fsync(fd) == 0;
    ok = ::close(fd) == 0 && ok;
    ok = ok && ::rename(temporary.c_str(), fileName.c_str()) == 0;
    if (!ok) {
        ::unlink(temporary.c_str());
        return false;
    }
    const int folder = ::open(folderOf(fileName).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0) return false;
    ok = ::fsync(folder) == 0;
    ::close(folder);
    return ok;
}

}  // namespace

TIniFile::TIniFile(std::string fileName) : fileName_(std::move(fileName)) {}

std::string TIniFile::ReadString(const std::string& section, const std::string& key,
                                 const std::string& defaultValue) const {
    std::string result = defaultValue;
    bool inSection = false;
    bool sectionSeen = false;
    forEachLine(fileName_, [&](std::string raw) {
        const Line line = parseLine(std::move(raw));
        if (line.kind == LineKind::Section) {
            // Only the first section of the name counts.
            if (sectionSeen) return false;
            inSection = sameName(line.name, section);
            sectionSeen = inSection;
            return true;
        }
        if (inSection && line.kind == LineKind::Key && sameName(line.name, key)) {
            result = readValue(line.value);
            return false;
        }
        return true;
    });
    return result;
}

void TIniFile::WriteString(const std::string& section, const std::string& key,
                           const std::string& value) {
    checkWritable(section, key, value);
    Document document(fileName_);
    document.set(section, key, value);
    if (!replaceFile(fileName_, document.text())) throw Exception("Unable to write to " + fileName_);
}

void TIniFile::DeleteKey(const std::string& section, const std::string& key) {
    Document document(fileName_);
    if (document.remove(section, key) && !replaceFile(fileName_, document.text()))
        throw Exception("Unable to write to " + fileName_);
}
