#include "platform/ini/IniFile.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <memory>
#include <string_view>
#include <utility>

#include "platform/sysutils/Exception.h"
#include "platform/sysutils/Text.h"

namespace {

constexpr std::string_view byteOrderMark = "\xEF\xBB\xBF";

enum class LineKind { Other, Section, Key };

// One line as the profile functions see it; text and ending keep it byte for
// byte so that lines nobody changes are written back unchanged.
struct Line {
    std::string text;
    std::string ending;  // "\n", "\r\n", "\r", or empty on a last line without one
    LineKind kind = LineKind::Other;
    std::string name;   // section or key name, trimmed
    std::string value;  // key value, trimmed, otherwise untouched
};

// The profile functions trim spaces and tabs only.
std::string_view trim(std::string_view s)
{
    return trimmed(s, " \t");
}

bool sameName(std::string_view a, std::string_view b)
{
    return sameText(trim(a), trim(b));
}

Line parseLine(std::string_view raw, std::string_view ending)
{
    Line line;
    const std::string_view text = trim(raw);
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
    line.text = raw;
    line.ending = ending;
    return line;
}

// Hands every line and its ending to onLine until it answers false. One pass
// over the text: a line ends at CR, LF or CRLF.
template <class OnLine>
void forEachLine(std::string_view content, OnLine onLine)
{
    std::size_t start = 0;
    while (start < content.size()) {
        const auto end = content.find_first_of("\r\n", start);
        if (end == std::string_view::npos) {
            onLine(content.substr(start), std::string_view());
            return;
        }
        auto next = end + 1;
        if (content[end] == '\r' && next < content.size() && content[next] == '\n')
            ++next;
        if (!onLine(content.substr(start, end - start), content.substr(end, next - end)))
            return;
        start = next;
    }
}

std::string_view withoutByteOrderMark(std::string_view content)
{
    if (content.substr(0, byteOrderMark.size()) == byteOrderMark)
        content.remove_prefix(byteOrderMark.size());
    return content;
}

class Descriptor {
public:
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return fd_; }
    // Closes now and says whether closing succeeded.
    bool close() { return ::close(std::exchange(fd_, -1)) == 0; }

private:
    int fd_;
};

std::string unableToRead(const std::string& fileName, const char* reason)
{
    return "Unable to read " + fileName + ": " + reason;
}

enum class ReadResult { Read, Failed, TooLarge };

// Reads the rest of the file, at most MaxFileSize bytes.
ReadResult readAll(int fd, std::string& content)
{
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return ReadResult::Failed;
        if (n == 0)
            return ReadResult::Read;
        if (content.size() + static_cast<std::size_t>(n) > TIniFile::MaxFileSize)
            return ReadResult::TooLarge;
        content.append(buffer, static_cast<std::size_t>(n));
    }
}

// The value as the profile functions return it from the trimmed text after "=".
std::string readValue(std::string_view value)
{
    value = value.substr(0, value.find('\0'));
    value = trim(value);
    if (value.size() >= 2 && value.front() == value.back() &&
        (value.front() == '"' || value.front() == '\''))
        value = value.substr(1, value.size() - 2);
    std::size_t characters = 0;
    for (std::size_t i = 0; i < value.size(); ++i) {
        const bool startsCharacter = (static_cast<unsigned char>(value[i]) & 0xC0) != 0x80;
        if (startsCharacter && ++characters > TIniFile::MaxValueLength)
            return std::string(value.substr(0, i));
    }
    return std::string(value);
}

// The text after "=" that reads back as value.
std::string writtenValue(const std::string& value)
{
    const bool changedByReading =
        !value.empty() && (trim(value).size() != value.size() ||
                           (value.size() >= 2 && value.front() == value.back() &&
                            (value.front() == '"' || value.front() == '\'')));
    return changedByReading ? '"' + value + '"' : value;
}

bool holdsLineBreakOrNul(std::string_view s)
{
    return s.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos;
}

void checkWritable(const std::string& section, const std::string& key, const std::string& value)
{
    if (holdsLineBreakOrNul(section) || section.find(']') != std::string::npos)
        throw Exception("The section name \"" + section + "\" cannot be stored in a settings file");
    const auto name = trim(key);
    if (name.empty() || holdsLineBreakOrNul(key) || key.find('=') != std::string::npos ||
        name.front() == '[')
        throw Exception("The key name \"" + key + "\" cannot be stored in a settings file");
    // The value itself stays out of the message: it may be a secret.
    if (holdsLineBreakOrNul(value))
        throw Exception(
            "The value of the key \"" + key +
            "\" holds a line break or a NUL character and cannot be stored in a settings file");
}

class Document {
public:
    explicit Document(std::string_view content)
    {
        const auto text = withoutByteOrderMark(content);
        byteOrderMark_ = text.size() != content.size();
        forEachLine(text, [this](std::string_view line, std::string_view ending) {
            lines_.push_back(parseLine(line, ending));
            return true;
        });
        if (!lines_.empty() && !lines_.front().ending.empty())
            ending_ = lines_.front().ending;
    }

    bool changed() const { return changed_; }

    void set(const std::string& section, const std::string& key, const std::string& value)
    {
        changed_ = true;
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
                lines_[i] = parseLine(text, lines_[i].ending);
                return;
            }
            if (!trim(lines_[i].text).empty())
                last = i;
        }
        append(last + 1, text);
    }

    void remove(const std::string& section, const std::string& key)
    {
        const auto start = findSection(section);
        if (start == lines_.size())
            return;
        const auto end = sectionEnd(start);
        const auto before = lines_.size();
        std::erase_if(lines_, [&, i = std::size_t{0}](const Line& line) mutable {
            const auto index = i++;
            return index > start && index < end && line.kind == LineKind::Key &&
                   sameName(line.name, key);
        });
        changed_ = changed_ || lines_.size() != before;
    }

    // A last line without an ending gets one, as every line before it has.
    std::string text() const
    {
        std::string out(byteOrderMark_ ? byteOrderMark : std::string_view());
        for (const auto& line : lines_) {
            out += line.text;
            out += line.ending.empty() ? ending_ : line.ending;
        }
        return out;
    }

private:
    // Index of the first section line of that name, or lines_.size().
    std::size_t findSection(const std::string& section) const
    {
        for (std::size_t i = 0; i < lines_.size(); ++i)
            if (lines_[i].kind == LineKind::Section && sameName(lines_[i].name, section))
                return i;
        return lines_.size();
    }

    // One past the last line of the section that starts at index.
    std::size_t sectionEnd(std::size_t index) const
    {
        std::size_t end = index + 1;
        while (end < lines_.size() && lines_[end].kind != LineKind::Section)
            ++end;
        return end;
    }

    void append(std::size_t at, const std::string& text)
    {
        lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(at), parseLine(text, ending_));
    }

    std::vector<Line> lines_;
    std::string ending_ = "\n";
    bool byteOrderMark_ = false;
    bool changed_ = false;
};

std::string folderOf(const std::string& fileName)
{
    const auto slash = fileName.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : fileName.substr(0, slash);
}

bool writeAll(int fd, const std::string& content)
{
    std::size_t done = 0;
    while (done < content.size()) {
        const ssize_t n = ::write(fd, content.data() + done, content.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

// Writes content beside target and renames it over target, with target's mode.
// Anything that fails before the rename leaves the old file as it was.
bool replaceFile(const std::string& target, const std::string& content, mode_t mode)
{
    // Opened first: a folder that cannot be synced after the rename is found
    // out before the old file is gone.
    Descriptor folder(::open(folderOf(target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folder.get() < 0)
        return false;
    std::string temporary = target + ".XXXXXX";
    Descriptor file(::mkostemp(temporary.data(), O_CLOEXEC));
    if (file.get() < 0)
        return false;
    bool ok = writeAll(file.get(), content) && ::fchmod(file.get(), mode & 07777) == 0 &&
              ::fsync(file.get()) == 0;
    ok = file.close() && ok;
    ok = ok && ::rename(temporary.c_str(), target.c_str()) == 0;
    if (!ok) {
        ::unlink(temporary.c_str());
        return false;
    }
    return ::fsync(folder.get()) == 0;
}

// The file a write changes: the target of a symbolic link, else the name itself.
std::string writeTarget(const std::string& fileName)
{
    struct stat st {};
    if (::lstat(fileName.c_str(), &st) != 0 || !S_ISLNK(st.st_mode))
        return fileName;
    const std::unique_ptr<char, decltype(&std::free)> target(::realpath(fileName.c_str(), nullptr),
                                                             &std::free);
    if (!target)
        throw Exception("Unable to write to " + fileName);
    return target.get();
}

bool sameFile(const struct stat& a, const struct stat& b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

bool lockExclusive(int fd)
{
    while (::flock(fd, LOCK_EX) != 0)
        if (errno != EINTR)
            return false;
    return true;
}

// The target opened and locked for a read-modify-write: no descriptor when
// the file is missing and create is false. Throws "Unable to write to" for
// anything but a regular file.
struct LockedFile {
    std::unique_ptr<Descriptor> descriptor;
    struct stat status {};
    bool created = false;
    // Permissions say read-only even where they do not bind (root).
    bool readOnly = false;
};

LockedFile lockForUpdate(const std::string& target, bool create, const std::string& fileName)
{
    const Exception unable("Unable to write to " + fileName);
    for (;;) {
        LockedFile locked;
        struct stat before {};
        if (::stat(target.c_str(), &before) == 0) {
            // Opening a device or a FIFO can block or have effects of its own.
            if (!S_ISREG(before.st_mode))
                throw unable;
        } else if (errno != ENOENT) {
            throw unable;
        } else if (!create) {
            return locked;
        } else {
            locked.created = true;
        }
        // Read-only: the lock needs no more, and a read-only file is refused
        // only when it would change.
        const int flags = O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC |
                          (locked.created ? O_CREAT | O_EXCL : 0);
        const int fd = ::open(target.c_str(), flags, 0600);
        if (fd < 0 && (errno == EEXIST || (errno == ENOENT && !locked.created)))
            continue;  // raced
        if (fd < 0)
            throw unable;
        locked.descriptor = std::make_unique<Descriptor>(fd);
        if (::fstat(fd, &locked.status) != 0 || !S_ISREG(locked.status.st_mode))
            throw unable;
        locked.readOnly = (locked.status.st_mode & 0222) == 0 ||
                          ::faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0;
        if (!lockExclusive(fd))
            throw unable;
        // A writer that held the lock before may have renamed a new file over
        // this one; the lock then guards nothing and is taken on the new file.
        struct stat now {};
        if (::stat(target.c_str(), &now) == 0 && sameFile(now, locked.status))
            return locked;
    }
}

}  // namespace

TIniFile::TIniFile(std::string fileName) : fileName_(std::move(fileName)) {}

std::string TIniFile::ReadString(const std::string& section, const std::string& key,
                                 const std::string& defaultValue) const
{
    // Non-blocking, so that a FIFO in its place does not hold the program.
    Descriptor file(::open(fileName_.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    struct stat st {};
    if (file.get() < 0 || ::fstat(file.get(), &st) != 0)
        return defaultValue;
    if (!S_ISREG(st.st_mode))
        throw Exception(unableToRead(fileName_, "it is not a regular file"));
    std::string content;
    switch (readAll(file.get(), content)) {
    case ReadResult::Failed:
        return defaultValue;
    case ReadResult::TooLarge:
        throw Exception(unableToRead(fileName_, "it is larger than 16 MiB"));
    case ReadResult::Read:
        break;
    }
    std::string result = defaultValue;
    bool inSection = false;
    bool sectionSeen = false;
    forEachLine(withoutByteOrderMark(content), [&](std::string_view text, std::string_view ending) {
        const Line line = parseLine(text, ending);
        if (line.kind == LineKind::Section) {
            // Only the first section of the name counts.
            if (sectionSeen)
                return false;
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
                           const std::string& value)
{
    WriteKeys(section, {{key, value}});
}

void TIniFile::DeleteKey(const std::string& section, const std::string& key)
{
    WriteKeys(section, {{key, std::nullopt}});
}

void TIniFile::WriteKeys(const std::string& section, const std::vector<Entry>& entries)
{
    bool creates = false;
    for (const auto& entry : entries) {
        if (entry.value) {
            checkWritable(section, entry.key, *entry.value);
            creates = true;
        }
    }
    const std::string target = writeTarget(fileName_);
    const LockedFile locked = lockForUpdate(target, creates, fileName_);
    if (!locked.descriptor)
        return;
    std::string content;
    // Writing over a file that could not be read whole would lose its other lines.
    if (readAll(locked.descriptor->get(), content) != ReadResult::Read)
        throw Exception("Unable to write to " + fileName_);
    Document document(content);
    for (const auto& entry : entries) {
        if (entry.value)
            document.set(section, entry.key, *entry.value);
        else
            document.remove(section, entry.key);
    }
    if (!document.changed())
        return;
    if (locked.readOnly)
        throw Exception("Unable to write to " + fileName_);
    if (!replaceFile(target, document.text(), locked.status.st_mode)) {
        // A file made only to be locked is not left behind empty.
        struct stat now {};
        if (locked.created && ::stat(target.c_str(), &now) == 0 && sameFile(now, locked.status))
            ::unlink(target.c_str());
        throw Exception("Unable to write to " + fileName_);
    }
}
