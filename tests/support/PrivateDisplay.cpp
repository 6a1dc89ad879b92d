#include "tests/support/PrivateDisplay.h"

#include <csignal>
#include <cstdlib>
#include <poll.h>
#include <spawn.h>
#include <stdexcept>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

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
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addclose(&actions, ends[0]);
    const int spawned =
        posix_spawnp(&m_server, "Xvfb", &actions, nullptr, const_cast<char**>(arguments), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(ends[1]);
    const std::string number = spawned == 0 ? readDisplayNumber(ends[0]) : std::string();
    close(ends[0]);
    if (number.empty()) {
        if (spawned == 0) kill(m_server, SIGKILL), waitpid(m_server, nullptr, 0);
        throw std::runtime_error("the test's own X server did not start");
    }
    setenv("DISPLAY", (":" + number).c_str(), 1);
}

PrivateDisplay::~PrivateDisplay() {
    kill(m_server, SIGTERM);
    waitpid(m_server, nullptr, 0);
}

} // namespace morvex::test
