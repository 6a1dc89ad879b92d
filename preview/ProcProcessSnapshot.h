#pragma once

#include "preview/ProcessSnapshot.h"

#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace morvex {

// Process snapshots read straight from /proc, giving the facts `ps` and
// `lsof` would print without depending on either being installed: pid,
// parent, start time and command line of every process, and the listening
// TCP sockets mapped to their processes through each process's descriptors.
// Like an unprivileged `lsof`, it sees the sockets of the user's own
// processes only.
class ProcProcessSnapshot final : public ProcessSnapshot {
  public:
    std::vector<PreviewProcessInfo> processes() const override;
    std::vector<PreviewListener> listeners() const override;
    std::optional<ProcessIdentity> exactIdentity(const PreviewProcessIdentity& process) const override;
    std::optional<PreviewProcessIdentity> listedIdentity(const ProcessIdentity& process) const override;
    void terminate(std::int32_t pid) override;
};

// A start time as the ledger writes it: local time, English names whatever
// the locale (a locale change must not make every recorded process unknown),
// the day of month without padding: "Wed Dec 6 03:31:55 2026".
std::string processStartText(std::time_t seconds);

// The start time of a process that started `ticks` clock ticks after a boot
// at `bootSeconds`, whole seconds as `ps` counts them.
std::string processStartText(std::time_t bootSeconds, unsigned long long ticks, long ticksPerSecond);

// The socket inode and port of every listening row of a /proc/net/tcp or
// /proc/net/tcp6 table, in table order.
std::vector<std::pair<std::uint64_t, int>> listeningSocketPorts(std::string_view table);

// The command line of /proc/<pid>/cmdline (arguments ended by NUL bytes) as
// one text; a process without one (a kernel thread) is shown by its bracketed
// name, as `ps` shows it.
std::string commandLineText(std::string_view cmdline, std::string_view name);

} // namespace morvex
