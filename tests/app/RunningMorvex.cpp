#include "tests/app/RunningMorvex.h"

#include "platform/Defaults.h"
#include "tests/preview/ScreenCapture.h"
#include "tests/storybook/ProjectTestSupport.h"

#include <arpa/inet.h>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <random>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace morvex::test {

namespace fs = std::filesystem;

namespace {

// This process's environment with `changes` ("NAME=value" set, "NAME" removed).
std::vector<std::string> environmentWith(const std::vector<std::string>& changes) {
    std::vector<std::string> environment;
    auto changed = [&](const std::string& variable) {
        auto name = variable.substr(0, variable.find('='));
        for (const auto& change : changes)
            if (change.substr(0, change.find('=')) == name) return true;
        return false;
    };
    for (char** variable = environ; *variable; ++variable)
        if (!changed(*variable)) environment.emplace_back(*variable);
    for (const auto& change : changes)
        if (change.find('=') != std::string::npos) environment.push_back(change);
    return environment;
}

// Reads the display number an X server started with -displayfd writes once it
// accepts connections; empty when none comes.
std::string readDisplayNumber(int fd) {
    std::string number;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < deadline) {
        pollfd ready{fd, POLLIN, 0};
        if (::poll(&ready, 1, 100) <= 0) continue;
        char c = 0;
        if (::read(fd, &c, 1) != 1) break;
        if (c == '\n') return number;
        number += c;
    }
    return {};
}

} // namespace

fs::path RunningMorvex::configHome(const fs::path& home) {
    return home / ".config";
}

fs::path RunningMorvex::settingsFile(const fs::path& home) {
    // Where the application's Defaults look under the XDG_CONFIG_HOME it is given.
    return configHome(home) / "Morvex" / "defaults.json";
}

RunningMorvex::RunningMorvex(const fs::path& home, const fs::path& document,
                             const std::vector<WorkspaceConnection>& confirmedStarts) {
    if (!confirmedStarts.empty()) {
        Defaults settings(settingsFile(home));
        for (const auto& connection : confirmedStarts)
            confirmStartCommand(connection, settings);
    }
    // Sandboxed web processes reach the display by its socket file, which
    // every network namespace on the machine sees: a display number of its
    // own, far from the low ones other runs take first, keeps them from
    // reaching another run's server.
    std::mt19937 random(std::random_device{}());
    std::string number;
    for (int attempt = 0; attempt < 20 && number.empty(); ++attempt) {
        int pipe[2];
        if (::pipe2(pipe, O_CLOEXEC) != 0) return;
        auto wanted = std::to_string(std::uniform_int_distribution<int>(200, 30'000)(random));
        m_xServer = ProcessGroup::start({"Xvfb", ":" + wanted, "-displayfd", std::to_string(pipe[1]),
                                         "-screen", "0", "1600x1000x24", "-nolisten", "tcp"},
                                        environmentWith({}), true, pipe[1]);
        ::close(pipe[1]);
        // A taken number makes the server end at once, saying nothing.
        number = readDisplayNumber(pipe[0]);
        ::close(pipe[0]);
        if (number.empty()) m_xServer.stop();
    }
    if (number.empty()) return;
    m_display = ":" + number;
    start(home, document);
}

RunningMorvex RunningMorvex::onThisDisplay(const fs::path& home, const fs::path& document) {
    RunningMorvex running;
    const char* display = std::getenv("DISPLAY");
    if (!display || !*display) return running;
    running.m_display = display;
    running.start(home, document);
    return running;
}

void RunningMorvex::start(const fs::path& home, const fs::path& document) {
    std::vector<std::string> command{"dbus-run-session", "--", MORVEX_BINARY};
    if (!document.empty()) command.push_back(document.string());
    m_application = ProcessGroup::start(
        std::move(command),
        environmentWith({"DISPLAY=" + m_display, "GDK_BACKEND=x11", "WAYLAND_DISPLAY",
                         "HOME=" + home.string(), "XDG_CONFIG_HOME=" + configHome(home).string(),
                         "XDG_DATA_HOME=" + (home / ".local/share").string(),
                         "XDG_CACHE_HOME=" + (home / ".cache").string(), "NO_AT_BRIDGE=1"}),
        false);
}

RunningMorvex::~RunningMorvex() {
    // The application first: it must not outlive its display.
    m_application.stop();
    m_xServer.stop();
}

std::vector<std::uint8_t> RunningMorvex::captureScreen() const {
    if (m_display.empty()) return {};
    return captureXScreen(m_display);
}

bool loopbackPortAccepts(int port) {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bool accepted = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return accepted;
}

} // namespace morvex::test
