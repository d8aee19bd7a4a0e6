#include "platform/ini/DurableFile.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <memory>
#include <utility>

#include "platform/sysutils/Exception.h"

namespace {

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

// Reads the rest of the file, at most MaxSize bytes.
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
        if (content.size() + static_cast<std::size_t>(n) > TDurableFile::MaxSize)
            return ReadResult::TooLarge;
        content.append(buffer, static_cast<std::size_t>(n));
    }
}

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

TDurableFile::TDurableFile(std::string fileName) : fileName_(std::move(fileName)) {}

std::optional<std::string> TDurableFile::read() const
{
    // Non-blocking, so that a FIFO in its place does not hold the program.
    Descriptor file(::open(fileName_.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    struct stat st {};
    if (file.get() < 0 || ::fstat(file.get(), &st) != 0)
        return std::nullopt;
    if (!S_ISREG(st.st_mode))
        throw Exception(unableToRead(fileName_, "it is not a regular file"));
    std::string content;
    switch (readAll(file.get(), content)) {
    case ReadResult::Failed:
        return std::nullopt;
    case ReadResult::TooLarge:
        throw Exception(unableToRead(fileName_, "it is larger than 16 MiB"));
    case ReadResult::Read:
        break;
    }
    return content;
}

void TDurableFile::update(bool create,
                          const std::function<std::optional<std::string>(const std::string&)>& edit)
{
    const std::string target = writeTarget(fileName_);
    const LockedFile locked = lockForUpdate(target, create, fileName_);
    if (!locked.descriptor)
        return;
    std::string content;
    // Writing over a file that could not be read whole would lose the rest of it.
    if (readAll(locked.descriptor->get(), content) != ReadResult::Read)
        throw Exception("Unable to write to " + fileName_);
    const std::optional<std::string> edited = edit(content);
    if (!edited)
        return;
    if (locked.readOnly)
        throw Exception("Unable to write to " + fileName_);
    if (!replaceFile(target, *edited, locked.status.st_mode)) {
        // A file made only to be locked is not left behind empty.
        struct stat now {};
        if (locked.created && ::stat(target.c_str(), &now) == 0 && sameFile(now, locked.status))
            ::unlink(target.c_str());
        throw Exception("Unable to write to " + fileName_);
    }
}
