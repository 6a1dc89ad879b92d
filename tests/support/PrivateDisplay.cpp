#include "tests/support/PrivateDisplay.h"

#include <csignal>
#include <cstdlib>
#include <poll.h>
#include <stdexcept>
#include <string>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace morvex::test {

namespace {

// The same screen as the shared display of scripts/with-display.sh.
constexpr const char* kScreen = "1600x1000x24";

// The display number the server writes once it is ready to be connected to.
std::string readDisplayNumber(int fd) {
    std::string number;
    for (;;) {
        pollfd ready{fd, POLLIN, 0};
        if (poll(&ready, 1, 30'000) <= 0) return {};
        char c;
        if (read(fd, &c, 1) != 1) return {};
        if (c == '\n') return number;
        number += c;
    }
}

} // namespace

bool PrivateDisplay::wanted() {
    const char* value = std::getenv("MORVEX_TEST_PRIVATE_DISPLAY");
    return value && std::string(value) == "1";
}

PrivateDisplay::PrivateDisplay() {
    int ends[2];
    if (pipe(ends) != 0) throw std::runtime_error("cannot make a pipe for the test's X server");
    const std::string fd = std::to_string(ends[1]);
    const char* arguments[] = {"Xvfb",  "-displayfd", fd.c_str(), "-screen",  "0",
                               kScreen, "-nolisten",  "tcp",      "-noreset", nullptr};
    // Made before the test program starts any thread, so the child may do
    // more than async-signal-safe calls. The server dies with this process
    // even when it is killed outright and runs no destructor.
    const pid_t parent = getpid();
    m_server = fork();
    if (m_server == 0) {
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (getppid() != parent) _exit(127);
        close(ends[0]);
        execvp("Xvfb", const_cast<char**>(arguments));
        _exit(127);
    }
    close(ends[1]);
    const std::string number = m_server > 0 ? readDisplayNumber(ends[0]) : std::string();
    close(ends[0]);
    if (number.empty()) {
        if (m_server > 0) kill(m_server, SIGKILL), waitpid(m_server, nullptr, 0);
        throw std::runtime_error("the test's own X server did not start");
    }
    setenv("DISPLAY", (":" + number).c_str(), 1);
}

PrivateDisplay::~PrivateDisplay() {
    kill(m_server, SIGTERM);
    waitpid(m_server, nullptr, 0);
}

} // namespace morvex::test
