// A library preloaded into a test process that makes chosen file-system calls
// fail, to see what a failure leaves behind. It stays out of the way until the
// environment variable ZELTRIN_FAULT names a call:
//   fsync    fsync and fdatasync fail with EIO
//   rename   rename fails with EIO
//   opendir  opening a folder with open(..., O_DIRECTORY) fails with EACCES
// zeltrin_faults_injected() counts the failures it made, so a test can tell
// that its fault was met and not passed by.
#include <dlfcn.h>
#include <fcntl.h>

#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstdlib>
#include <cstring>

namespace {

std::atomic<int> injected{0};

bool faultIs(const char* call)
{
    const char* fault = std::getenv("ZELTRIN_FAULT");
    if (!fault || std::strcmp(fault, call) != 0)
        return false;
    ++injected;
    return true;
}

template <class Function>
Function next(const char* name)
{
    return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

int openWith(const char* name, const char* path, int flags, va_list arguments)
{
    const mode_t mode =
        (flags & (O_CREAT | O_TMPFILE)) ? static_cast<mode_t>(va_arg(arguments, int)) : 0;
    if ((flags & O_DIRECTORY) && faultIs("opendir")) {
        errno = EACCES;
        return -1;
    }
    return next<int (*)(const char*, int, ...)>(name)(path, flags, mode);
}

}  // namespace

extern "C" {

__attribute__((visibility("default"))) int zeltrin_faults_injected()
{
    return injected;
}

__attribute__((visibility("default"))) int fsync(int fd)
{
    if (faultIs("fsync")) {
        errno = EIO;
        return -1;
    }
    return next<int (*)(int)>("fsync")(fd);
}

__attribute__((visibility("default"))) int fdatasync(int fd)
{
    if (faultIs("fsync")) {
        errno = EIO;
        return -1;
    }
    return next<int (*)(int)>("fdatasync")(fd);
}

__attribute__((visibility("default"))) int rename(const char* from, const char* to)
{
    if (faultIs("rename")) {
        errno = EIO;
        return -1;
    }
    return next<int (*)(const char*, const char*)>("rename")(from, to);
}

__attribute__((visibility("default"))) int open(const char* path, int flags, ...)
{
    va_list arguments;
    va_start(arguments, flags);
    const int fd = openWith("open", path, flags, arguments);
    va_end(arguments);
    return fd;
}

__attribute__((visibility("default"))) int open64(const char* path, int flags, ...)
{
    va_list arguments;
    va_start(arguments, flags);
    const int fd = openWith("open64", path, flags, arguments);
    va_end(arguments);
    return fd;
}
}
