#pragma once

#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace morvex::test {

// A child that leads a process group of its own. Stopping it (or destroying
// the handle) ends the whole group: SIGTERM, then SIGKILL for whatever is
// still there after a grace period, and the leader is reaped.
class ProcessGroup {
  public:
    ProcessGroup() = default;
    // Takes `leader`, a child of this process that made itself a group leader.
    explicit ProcessGroup(pid_t leader) : m_pid(leader) {}
    // Starts `arguments` in a new process group with exactly `environment`,
    // keeping `keptFd` open across exec; with `quiet`, its output goes
    // nowhere. Everything the child needs is prepared before the fork: the
    // caller may have other threads, so the child calls nothing that may
    // allocate. The leader is killed when the thread that started it ends,
    // so that nothing outlives a test program killed outright: start it from
    // the thread that owns it. An empty group when the fork failed.
    static ProcessGroup start(const std::vector<std::string>& arguments,
                              const std::vector<std::string>& environment, bool quiet, int keptFd = -1);
    ~ProcessGroup() { stop(); }
    ProcessGroup(ProcessGroup&& other) noexcept;
    ProcessGroup& operator=(ProcessGroup&& other) noexcept;
    ProcessGroup(const ProcessGroup&) = delete;
    ProcessGroup& operator=(const ProcessGroup&) = delete;

    pid_t pid() const { return m_pid; }
    // Whether the leader has not ended yet.
    bool isRunning() const;
    // The leader's exit code once it ended normally; none while it runs,
    // after a signal, or once stopped.
    std::optional<int> exitCode() const;
    void stop();
    // Ends the whole group at once with SIGKILL, as a crash would, and reaps the leader.
    void kill();

  private:
    pid_t m_pid = -1;
};

} // namespace morvex::test
