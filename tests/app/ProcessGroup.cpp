#include "tests/app/ProcessGroup.h"

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace morvex::test {

ProcessGroup ProcessGroup::start(const std::vector<std::string>& arguments,
                                 const std::vector<std::string>& environment, bool quiet, int keptFd) {
    std::vector<char*> argv, envp;
    for (const auto& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    for (const auto& variable : environment)
        envp.push_back(const_cast<char*>(variable.c_str()));
    envp.push_back(nullptr);
    int nowhere = quiet ? ::open("/dev/null", O_WRONLY | O_CLOEXEC) : -1;
    const pid_t parent = ::getpid();
    pid_t pid = ::fork();
    if (pid == 0) {
        ::setpgid(0, 0);
        // A parent killed outright runs no destructor: the leader goes with it
        // instead of living on (an X server would hold its display forever).
        // A parent that ended before this line is the same case.
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (::getppid() != parent) ::_exit(127);
        if (keptFd >= 0) ::fcntl(keptFd, F_SETFD, 0);
        if (nowhere >= 0) {
            ::dup2(nowhere, STDOUT_FILENO);
            ::dup2(nowhere, STDERR_FILENO);
        }
        ::execvpe(argv[0], argv.data(), envp.data());
        ::_exit(127);
    }
    if (nowhere >= 0) ::close(nowhere);
    if (pid < 0) return {};
    // Also here, so that the group exists before the parent may signal it.
    ::setpgid(pid, pid);
    return ProcessGroup(pid);
}

ProcessGroup::ProcessGroup(ProcessGroup&& other) noexcept : m_pid(other.m_pid) {
    other.m_pid = -1;
}

ProcessGroup& ProcessGroup::operator=(ProcessGroup&& other) noexcept {
    if (this != &other) {
        stop();
        m_pid = other.m_pid;
        other.m_pid = -1;
    }
    return *this;
}

bool ProcessGroup::isRunning() const {
    if (m_pid <= 0) return false;
    // WNOWAIT leaves an ended leader unreaped, so its id keeps naming this group.
    siginfo_t info{};
    if (::waitid(P_PID, static_cast<id_t>(m_pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0) return false;
    return info.si_pid == 0;
}

std::optional<int> ProcessGroup::exitCode() const {
    if (m_pid <= 0) return std::nullopt;
    siginfo_t info{};
    if (::waitid(P_PID, static_cast<id_t>(m_pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0 ||
        info.si_pid != m_pid || info.si_code != CLD_EXITED)
        return std::nullopt;
    return info.si_status;
}

void ProcessGroup::stop() {
    if (m_pid <= 0) return;
    ::kill(-m_pid, SIGTERM);
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    while (isRunning() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    // The leader is not reaped yet, so the group id cannot have been reused:
    // this reaches only what the group left behind.
    ::kill(-m_pid, SIGKILL);
    ::waitpid(m_pid, nullptr, 0);
    m_pid = -1;
}

void ProcessGroup::kill() {
    if (m_pid <= 0) return;
    ::kill(-m_pid, SIGKILL);
    ::waitpid(m_pid, nullptr, 0);
    m_pid = -1;
}

} // namespace morvex::test
