/*
 * Turns /proc text into processor time and memory figures. The processor figures rest on one
 * parser of stat files. The tree figures take the descendants from a census and read them one by
 * one into a map by process id, so that two readings can be subtracted process by process.
 * CpuShare keeps its previous reading and divides the growth by the wall time between.
 */
#include "bench/ProcessCpu.h"

#include "tests/preview/WebProcessCensus.h"

#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

namespace morvex::bench {

namespace {

// utime and stime of a /proc stat file, in seconds: fields 14 and 15,
// counted after the command name, which may itself hold spaces.
std::optional<double> statCpuSeconds(const std::string& path) {
    std::ifstream file(path);
    std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    // Searched from the end, since the name may itself hold a closing parenthesis.
    auto nameEnd = text.rfind(')');
    if (nameEnd == std::string::npos) return std::nullopt;
    std::istringstream fields(text.substr(nameEnd + 2));
    std::string field;
    // Field 3 (state) comes first here; 14 and 15 are the 12th and 13th read.
    for (int i = 3; i < 14 && fields >> field; ++i) {
    }
    unsigned long long user = 0, system = 0;
    if (!(fields >> user >> system)) return std::nullopt;
    // The kernel counts in clock ticks: at 100 a second, 250 ticks are 2.5 s.
    return static_cast<double>(user + system) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

std::int64_t wallNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

} // namespace

std::optional<double> mainThreadCpuSeconds(pid_t pid) {
    // The main thread's id is the process's.
    return statCpuSeconds("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/stat");
}

std::optional<double> processCpuSeconds(pid_t pid) {
    return statCpuSeconds("/proc/" + std::to_string(pid) + "/stat");
}

std::optional<double> treeCpuSeconds(pid_t pid) {
    std::map<pid_t, double> byProcess = treeCpuByProcess(pid);
    // Without the root's own reading there is no figure, even if descendants were read.
    if (!byProcess.contains(pid)) return std::nullopt;
    double total = 0;
    for (const auto& [process, used] : byProcess)
        total += used;
    return total;
}

std::map<pid_t, double> treeCpuByProcess(pid_t pid) {
    std::map<pid_t, double> byProcess;
    // emplace keeps the first reading of an id, so none counts twice. A process that ends between
    // the census and its reading is left out.
    if (auto own = processCpuSeconds(pid)) byProcess.emplace(pid, *own);
    for (const auto& process : test::WebProcessCensus::take(pid).processes)
        if (auto used = processCpuSeconds(process.pid)) byProcess.emplace(process.pid, *used);
    return byProcess;
}

double treeCpuSecondsSince(pid_t pid, const std::map<pid_t, double>& before) {
    double total = 0;
    for (const auto& [process, used] : treeCpuByProcess(pid)) {
        auto earlier = before.find(process);
        // With {1: 5, 2: 3} before and {1: 6, 4: 2} now, this gives 1 + 2 = 3; process 2 has ended
        // and is not visited.
        total += used - (earlier == before.end() ? 0 : earlier->second);
    }
    return total;
}

std::optional<double> residentMiB(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    // The value is in kB, so 2048 gives 2 MiB; stod skips the blanks before it and stops at the
    // unit.
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmRSS:", 0) == 0) return std::stod(line.substr(6)) / 1024;
    return std::nullopt;
}

CpuShare::CpuShare(pid_t pid, Reading reading)
    : m_pid(pid), m_reading(reading), m_lastCpu(reading(pid)), m_lastWallNs(wallNs()) {}

std::optional<double> CpuShare::next() {
    auto cpu = m_reading(m_pid);
    auto wall = wallNs();
    // A failed reading leaves the last one in place. If the constructor's reading failed, each
    // later call gives none.
    if (!cpu || !m_lastCpu) return std::nullopt;
    // 0.5 s used over 2 s of wall time is 0.25; several busy threads can bring it above 1.
    double share = (*cpu - *m_lastCpu) / (static_cast<double>(wall - m_lastWallNs) / 1e9);
    m_lastCpu = cpu;
    m_lastWallNs = wall;
    return share;
}

} // namespace morvex::bench
