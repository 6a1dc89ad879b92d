#include "tests/app/SecondInstance.h"

#include "platform/AtomicFile.h"

#include <fcntl.h>
#include <glibmm/main.h>
#include <spawn.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace morvex::test {

namespace {

// Its own session bus, and on it a keyring unlocked with a password of its own.
constexpr const char* kOwnSession =
    "printf morvex-test | gnome-keyring-daemon --unlock --components=secrets >/dev/null 2>&1; exec \"$@\"";
constexpr std::size_t kLogTailBytes = 16 * 1024;
constexpr unsigned kEndPollMilliseconds = 50;

} // namespace

SecondInstance::SecondInstance(const std::filesystem::path& home, const std::string& testFilter,
                               const std::map<std::string, std::string>& environment) {
    std::filesystem::create_directories(home);
    m_log = home / "instance.log";
    std::map<std::string, std::string> variables;
    for (char** entry = environ; *entry; ++entry) {
        std::string text(*entry);
        auto equals = text.find('=');
        if (equals != std::string::npos) variables[text.substr(0, equals)] = text.substr(equals + 1);
    }
    // The keyring daemon keeps its files in the home it starts with.
    variables["HOME"] = home.string();
    variables["XDG_CONFIG_HOME"] = (home / ".config").string();
    variables["XDG_DATA_HOME"] = (home / ".local/share").string();
    variables["XDG_CACHE_HOME"] = (home / ".cache").string();
    // The display is shared, and on it one accessibility bus for everyone:
    // a second one would take the first instance's place and stall it.
    variables["GTK_A11Y"] = "none";
    for (const auto& [name, value] : environment)
        variables[name] = value;
    std::vector<std::string> envText;
    for (const auto& [name, value] : variables)
        envText.push_back(name + "=" + value);

    std::vector<std::string> arguments = {"dbus-run-session",
                                          "--",
                                          "bash",
                                          "-c",
                                          kOwnSession,
                                          "instance",
                                          std::filesystem::read_symlink("/proc/self/exe").string(),
                                          "--gtest_filter=" + testFilter};
    std::vector<char*> argv, envp;
    for (auto& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    for (auto& variable : envText)
        envp.push_back(variable.data());
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, m_log.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    // A group of its own, so ending it also ends the bus and the test program under it.
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attributes, 0);
    pid_t pid = -1;
    if (posix_spawnp(&pid, argv[0], &actions, &attributes, argv.data(), envp.data()) == 0)
        m_group = ProcessGroup(pid);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
}

SecondInstance::~SecondInstance() = default;

bool SecondInstance::running() {
    if (m_group.isRunning()) return true;
    if (!m_exitCode) m_exitCode = m_group.exitCode();
    return false;
}

bool SecondInstance::waitUntilEnded(std::chrono::milliseconds deadline) {
    auto poll = Glib::signal_timeout().connect([] { return true; }, kEndPollMilliseconds);
    bool ended = runMainLoopUntil([this] { return !running(); }, deadline);
    poll.disconnect();
    return ended;
}

std::string SecondInstance::logTail() const {
    auto text = readFile(m_log).value_or("(no log)");
    return text.size() > kLogTailBytes ? "…" + text.substr(text.size() - kLogTailBytes) : text;
}

} // namespace morvex::test
