#include "tests/app/ProcessGroup.h"

#include "tests/support/ChildProcess.h"
#include "tests/support/PrivateDisplay.h"

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <gtest/gtest.h>
#include <poll.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace morvex::test {

namespace {

constexpr const char* kReadyVariable = "MORVEX_TEST_READY_FD";

// Whether `fd` says something before its writer ends or half a minute passes.
bool saysSomething(int fd) {
    pollfd ready{fd, POLLIN, 0};
    char c;
    return ::poll(&ready, 1, 30'000) == 1 && ::read(fd, &c, 1) == 1;
}

// Tells the test that this child's X server accepts clients, then waits to be killed.
int reportReadyAndWait() {
    const int ready = std::atoi(std::getenv(kReadyVariable));
    if (::write(ready, "\n", 1) != 1) return 3;
    for (;;)
        ::pause();
}

const ChildRole kPrivateDisplayHolder("hold-a-private-display", [] {
    PrivateDisplay display;
    return reportReadyAndWait();
});

const ChildRole kProcessGroupHolder("hold-an-x-server-group", [] {
    int displayNumber[2];
    if (::pipe2(displayNumber, O_CLOEXEC) != 0) return 1;
    std::vector<std::string> environment;
    for (char** variable = environ; *variable; ++variable)
        environment.emplace_back(*variable);
    auto server = ProcessGroup::start({"Xvfb", "-displayfd", std::to_string(displayNumber[1]), "-screen", "0",
                                       "640x480x24", "-nolisten", "tcp"},
                                      environment, true, displayNumber[1]);
    ::close(displayNumber[1]);
    if (!saysSomething(displayNumber[0])) return 2;
    return reportReadyAndWait();
});

// The processes `parent` started that have not ended yet.
std::vector<pid_t> childrenOf(pid_t parent) {
    const auto task = std::to_string(parent);
    std::ifstream listing("/proc/" + task + "/task/" + task + "/children");
    std::vector<pid_t> children;
    for (pid_t child; listing >> child;)
        children.push_back(child);
    return children;
}

bool hasEnded(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line)) return true;
    const auto state = line.find(") ");
    return state == std::string::npos || line[state + 2] == 'Z' || line[state + 2] == 'X';
}

// A test program killed outright runs no destructor; the X server it started
// must not live on after it, holding its display and memory.
TEST(XServerOfKilledProgramTest, EndsWithTheProgramThatStartedIt) {
    for (const char* role : {"hold-a-private-display", "hold-an-x-server-group"}) {
        SCOPED_TRACE(role);
        int ready[2];
        ASSERT_EQ(::pipe2(ready, O_CLOEXEC), 0);
        const pid_t holder =
            startChild(role, {std::string(kReadyVariable) + "=" + std::to_string(ready[1])}, ready[1]);
        ASSERT_GT(holder, 0);
        ::close(ready[1]);
        const bool serverReady = saysSomething(ready[0]);
        ::close(ready[0]);
        const auto servers = childrenOf(holder);
        ::kill(holder, SIGKILL);
        ::waitpid(holder, nullptr, 0);
        ASSERT_TRUE(serverReady);
        ASSERT_EQ(servers.size(), 1u);

        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!hasEnded(servers[0]) && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        const bool ended = hasEnded(servers[0]);
        // A failing run leaves nothing behind either.
        if (!ended) ::kill(servers[0], SIGKILL);
        EXPECT_TRUE(ended);
    }
}

} // namespace

} // namespace morvex::test
