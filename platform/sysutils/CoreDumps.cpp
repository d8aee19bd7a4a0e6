#include "platform/sysutils/CoreDumps.h"

#include <sys/prctl.h>
#include <sys/resource.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "platform/sysutils/Exception.h"

namespace {

[[noreturn]] void refuse(const char* what)
{
    throw Exception(std::string(what) + ": " + std::strerror(errno));
}

}  // namespace

void forbidCoreDumps()
{
    const rlimit none{0, 0};
    if (setrlimit(RLIMIT_CORE, &none) != 0)
        refuse("setrlimit(RLIMIT_CORE)");
    if (prctl(PR_SET_DUMPABLE, 0, 0, 0, 0) != 0)
        refuse("prctl(PR_SET_DUMPABLE)");
}
