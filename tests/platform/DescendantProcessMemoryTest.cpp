#include "platform/DescendantProcessMemory.h"

#include <csignal>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

namespace morvex {
namespace {

// A child and a grandchild of this test (under a shell that is no sleep), as a web view's processes
// are started through a sandbox helper.
TEST(DescendantProcessMemoryTest, CountsEveryDescendantOfTheProgramAndNoOther) {
    auto startSleep = [](bool throughShell) {
        pid_t child = fork();
        if (child == 0) {
            setpgid(0, 0);
            if (throughShell)
                execlp("sh", "sh", "-c", "sleep 30 & wait", nullptr);
            else
                execlp("sleep", "sleep", "30", nullptr);
            _exit(127);
        }
        return child;
    };
    pid_t direct = startSleep(false);
    pid_t shell = startSleep(true);

    // The children are named after their program once they have started it.
    auto sleeps = DescendantProcessMemory::read(getpid(), "sleep");
    for (int look = 0; look < 500 && sleeps.count < 2; ++look) {
        usleep(10'000);
        sleeps = DescendantProcessMemory::read(getpid(), "sleep");
    }
    EXPECT_EQ(sleeps.count, 2) << "the child and the grandchild";
    EXPECT_GT(sleeps.pssKiB, 0);
    EXPECT_EQ(DescendantProcessMemory::read(getpid(), "WebKitWebProcess").count, 0);

    for (pid_t child : {direct, shell}) {
        kill(-child, SIGKILL);
        waitpid(child, nullptr, 0);
    }
}

} // namespace
} // namespace morvex
