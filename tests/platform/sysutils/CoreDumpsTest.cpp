#include <gtest/gtest.h>

#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/sysutils/CoreDumps.h"

// In a child, so that the test process stays as it was.
TEST(CoreDumps, NoCoreFileAndNoDumpAfterwards)
{
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        forbidCoreDumps();
        rlimit core{};
        getrlimit(RLIMIT_CORE, &core);
        const bool soft = core.rlim_cur == 0, hard = core.rlim_max == 0;
        const bool dumpable = prctl(PR_GET_DUMPABLE, 0, 0, 0, 0) != 0;
        _exit((soft ? 0 : 1) | (hard ? 0 : 2) | (dumpable ? 4 : 0));
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1: soft limit, 2: hard limit, 4: still dumpable";
}
