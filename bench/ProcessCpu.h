#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <sys/types.h>

// What a running process costs this computer, read from /proc: the processor
// time one of its threads, it, or it with all it started has used, and what
// it holds in memory.
namespace morvex::bench {

// Seconds of processor time (user and system) the main thread of `pid` has
// used; none once it has ended.
std::optional<double> mainThreadCpuSeconds(pid_t pid);
// The same for all threads of `pid`.
std::optional<double> processCpuSeconds(pid_t pid);
// The same for `pid` and every process it started that still runs.
std::optional<double> treeCpuSeconds(pid_t pid);
// The same, process by process.
std::map<pid_t, double> treeCpuByProcess(pid_t pid);
// What `pid` and every process it started used since `before`, a reading of
// treeCpuByProcess: a process started since counts whole, one ended since
// no more. A sum of the tree at two moments would lose all an ended
// process ever used, and can come out below nothing.
double treeCpuSecondsSince(pid_t pid, const std::map<pid_t, double>& before);
// The resident set size of `pid` in MiB; none once it has ended.
std::optional<double> residentMiB(pid_t pid);

// Processor time over wall time between two readings, as a share of one core.
class CpuShare {
  public:
    using Reading = std::optional<double> (*)(pid_t);
    CpuShare(pid_t pid, Reading reading);
    // The share since the last call (or since made); none once the process has ended.
    std::optional<double> next();

  private:
    pid_t m_pid;
    Reading m_reading;
    std::optional<double> m_lastCpu;
    std::int64_t m_lastWallNs = 0;
};

} // namespace morvex::bench
