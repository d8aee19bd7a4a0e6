#include "results/ResultsPath.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "platform/sysutils/Exception.h"

namespace results_path {

namespace {

namespace fs = std::filesystem;

[[noreturn]] void failWithErrno(const std::string& name)
{
    throw Exception(name + ": " + std::strerror(errno));
}

struct stat statOf(const fs::path& path)
{
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0)
        failWithErrno(path.string());
    return status;
}

constexpr mode_t writableByOthers = S_IWGRP | S_IWOTH;

}  // namespace

bool existsAsPlainFile(const std::string& fileName)
{
    struct stat status {};
    if (::lstat(fileName.c_str(), &status) != 0) {
        if (errno == ENOENT)
            return false;
        failWithErrno(fileName);
    }
    if (S_ISLNK(status.st_mode))
        throw Exception("Soubor " + fileName +
                        " je symbolický odkaz; soubor výsledků se otevírá jen přímo");
    if (!S_ISREG(status.st_mode))
        throw Exception("Soubor " + fileName +
                        " není obyčejný soubor, nemůže být souborem výsledků");
    return true;
}

void checkFolder(const std::string& fileName, TResultsAccess access)
{
    std::error_code error;
    const fs::path folder = fs::canonical(fs::absolute(fileName).parent_path(), error);
    if (error)
        throw Exception(fileName + ": " + error.message());
    const struct stat own = statOf(folder);
    if (own.st_mode & writableByOthers)
        throw Exception("Složka " + folder.string() +
                        " je zapisovatelná i pro jiné uživatele než jejího vlastníka; kdokoli z "
                        "nich by do ní mohl podstrčit žurnál souboru výsledků, proto se soubor " +
                        fileName + " neotevře");
    if (access == TResultsAccess::Write && own.st_uid != ::geteuid())
        throw Exception("Složka " + folder.string() + " nepatří vám; výsledky se do ní nezapisují");
    for (fs::path above = folder.parent_path(); above != folder; above = above.parent_path()) {
        const struct stat status = statOf(above);
        if ((status.st_mode & writableByOthers) && !(status.st_mode & S_ISVTX))
            throw Exception("Složka " + above.string() +
                            " je zapisovatelná i pro jiné uživatele a ti by mohli složku " +
                            folder.string() + " nahradit; soubor " + fileName + " se neotevře");
        if (above == above.root_path())
            break;
    }
}

bool journalIndexCanBeMade(const std::string& fileName)
{
    const std::string folder = fs::absolute(fileName).parent_path().string();
    return ::access((fileName + "-shm").c_str(), F_OK) == 0 || ::access(folder.c_str(), W_OK) == 0;
}

void createFolders(const std::string& fileName)
{
    const fs::path folder = fs::absolute(fileName).parent_path();
    std::vector<fs::path> missing;
    for (fs::path path = folder; !fs::exists(path) && path != path.parent_path();
         path = path.parent_path())
        missing.push_back(path);
    for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
        if (::mkdir(it->c_str(), 0700) != 0 && errno != EEXIST)
            failWithErrno(it->string());
    }
}

void createFile(const std::string& fileName)
{
    const int file =
        ::open(fileName.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (file < 0) {
        if (errno == EEXIST)
            return;
        failWithErrno(fileName);
    }
    ::close(file);
}

}  // namespace results_path
