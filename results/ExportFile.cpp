#include "results/ExportFile.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/sysutils/Exception.h"

namespace {

struct Identity {
    dev_t device;
    ino_t inode;
};

// The results file and the files SQLite keeps beside it, those that are there.
std::vector<Identity> resultsFiles(const std::string& resultsFile)
{
    std::vector<Identity> files;
    for (const char* suffix : {"", "-wal", "-shm", "-journal"}) {
        struct stat status {};
        if (::stat((resultsFile + suffix).c_str(), &status) == 0)
            files.push_back({status.st_dev, status.st_ino});
    }
    return files;
}

[[noreturn]] void refuse(const std::string& name, const std::string& why)
{
    throw Exception("Soubor " + name + " nelze zapsat: " + why + ".");
}

void checkIsNotResults(const std::string& name, const struct stat& status,
                       const std::vector<Identity>& results)
{
    for (const Identity& file : results) {
        if (file.device == status.st_dev && file.inode == status.st_ino)
            refuse(name, "je to soubor výsledků, z něhož se vyváží");
    }
}

void checkTarget(const std::string& name, const std::vector<Identity>& results)
{
    struct stat status {};
    if (::lstat(name.c_str(), &status) != 0) {
        if (errno == ENOENT)
            return;
        refuse(name, std::strerror(errno));
    }
    if (S_ISLNK(status.st_mode))
        refuse(name, "je to symbolický odkaz");
    checkIsNotResults(name, status, results);
}

void writeTarget(const TExportFile& file, const std::vector<Identity>& results)
{
    std::ostringstream text;
    file.write(text);
    const std::string bytes = text.str();
    // Not truncated on opening: what the name leads to is judged first.
    const int fd = ::open(file.name.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        refuse(file.name, errno == ELOOP ? "je to symbolický odkaz" : std::strerror(errno));
    struct stat status {};
    std::string failure;
    if (::fstat(fd, &status) != 0) {
        failure = std::strerror(errno);
    } else if (!S_ISREG(status.st_mode)) {
        failure = "není to obyčejný soubor";
    } else {
        try {
            checkIsNotResults(file.name, status, results);
        } catch (...) {
            ::close(fd);
            throw;
        }
        if (::ftruncate(fd, 0) != 0)
            failure = std::strerror(errno);
        for (std::size_t done = 0; failure.empty() && done < bytes.size();) {
            const ssize_t written = ::write(fd, bytes.data() + done, bytes.size() - done);
            if (written < 0 && errno != EINTR)
                failure = std::strerror(errno);
            else if (written > 0)
                done += static_cast<std::size_t>(written);
        }
    }
    if (::close(fd) != 0 && failure.empty())
        failure = std::strerror(errno);
    if (!failure.empty())
        refuse(file.name, failure);
}

}  // namespace

void writeExportFiles(const std::vector<TExportFile>& files, const std::string& resultsFile)
{
    const std::vector<Identity> results = resultsFiles(resultsFile);
    for (const TExportFile& file : files)
        checkTarget(file.name, results);
    for (const TExportFile& file : files)
        writeTarget(file, results);
}
