/*
 * Reports running processes, their listening TCP ports and their identities from /proc, read
 * afresh on each call except for the boot time. A pid can be reused, so an identity pairs it with
 * a start time: either exact ticks since boot or a local-time text in whole seconds. exactIdentity
 * and listedIdentity convert between the two after reading the process again. A process may end at
 * any moment between two reads, so failed reads are skipped instead of reported.
 */
#include "preview/ProcProcessSnapshot.h"

#include "platform/AtomicFile.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <charconv>
#include <csignal>
#include <cstdio>
#include <dirent.h>
#include <map>
#include <memory>
#include <set>
#include <unistd.h>

namespace morvex {

namespace {

// The whole text must be the number: "12a", an empty text and an overflowing value all fail. After
// a failure `value` may hold a partial result, so callers use it only on true.
template <typename Number> bool readNumber(std::string_view text, Number& value, int base = 10) {
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, base);
    return error == std::errc() && end == text.data() + text.size() && !text.empty();
}

std::string procFile(const std::string& path) {
    auto text = readFile(path);
    return text ? std::move(*text) : std::string();
}

// The numeric entries of a /proc folder, ascending.
std::vector<std::int32_t> numericEntries(const std::string& folder) {
    std::vector<std::int32_t> numbers;
    // Opening fails when the process is gone or its folder may not be read; the result is then
    // empty.
    std::unique_ptr<DIR, int (*)(DIR*)> directory(opendir(folder.c_str()), closedir);
    if (!directory) return numbers;
    while (dirent* entry = readdir(directory.get())) {
        std::int32_t number = 0;
        if (readNumber(std::string_view(entry->d_name), number) && number >= 0) numbers.push_back(number);
    }
    std::sort(numbers.begin(), numbers.end());
    return numbers;
}

std::optional<std::time_t> readBootSeconds() {
    auto stat = procFile("/proc/stat");
    std::string_view rest(stat);
    while (!rest.empty()) {
        auto end = rest.find('\n');
        auto line = rest.substr(0, end);
        if (line.starts_with("btime ")) {
            long long seconds = 0;
            if (readNumber(line.substr(6), seconds)) return static_cast<std::time_t>(seconds);
            return std::nullopt;
        }
        // Needed for a last line without a newline: npos + 1 wraps to 0, nothing would be removed
        // and the loop would never end.
        if (end == std::string_view::npos) break;
        rest.remove_prefix(end + 1);
    }
    return std::nullopt;
}

// The boot time never changes while the machine runs: read once, so that
// asking after one process reads that process's file alone.
std::optional<std::time_t> bootSeconds() {
    // Zero means not read yet. A failed read is not stored, so the next call tries again; threads
    // that race here merely repeat the read.
    static std::atomic<long long> known{0};
    if (auto seconds = known.load(std::memory_order_relaxed)) return static_cast<std::time_t>(seconds);
    auto seconds = readBootSeconds();
    if (seconds && *seconds > 0) known.store(static_cast<long long>(*seconds), std::memory_order_relaxed);
    return seconds;
}

// The facts of one process, or none when it is gone or has already ended.
struct ProcessFacts {
    ProcessStat stat;
    std::string name;
};

std::optional<ProcessFacts> readProcess(std::int32_t pid) {
    auto line = procFile("/proc/" + std::to_string(pid) + "/stat");
    auto stat = parseProcessStat(line);
    // A zombie has ended; only its parent has yet to collect it.
    if (!stat || stat->state == 'Z' || stat->state == 'X' || stat->state == 'x') return std::nullopt;
    // The name may itself hold spaces and parentheses, so it runs from the first "(" to the last
    // ")": "42 (a) b) S 1" gives "a) b".
    auto open = line.find('(');
    auto close = line.rfind(')');
    return ProcessFacts{*stat, line.substr(open + 1, close - open - 1)};
}

std::string startText(const ProcessStat& stat, std::time_t boot) {
    static const long ticksPerSecond = sysconf(_SC_CLK_TCK);
    return processStartText(boot, stat.startTime, ticksPerSecond);
}

} // namespace

// Uses fixed English names so that the text does not vary with the locale; exactIdentity compares
// it for equality. In UTC, 1700000000 gives "Tue Nov 14 22:13:20 2023"; the day is not padded.
std::string processStartText(std::time_t seconds) {
    static constexpr std::array<const char*, 7> kWeekdays{"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static constexpr std::array<const char*, 12> kMonths{"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    std::tm local{};
    if (!localtime_r(&seconds, &local)) return {};
    char clock[16];
    std::snprintf(clock, sizeof clock, "%02d:%02d:%02d", local.tm_hour, local.tm_min, local.tm_sec);
    return std::string(kWeekdays[local.tm_wday]) + " " + kMonths[local.tm_mon] + " " +
           std::to_string(local.tm_mday) + " " + clock + " " + std::to_string(local.tm_year + 1900);
}

// Division drops the part of a second: boot 1700000000 and 12345 ticks at 100 a second give
// 1700000123. The guard covers sysconf's -1 and a division by zero.
std::string processStartText(std::time_t bootSeconds, unsigned long long ticks, long ticksPerSecond) {
    if (ticksPerSecond <= 0) return {};
    return processStartText(bootSeconds + static_cast<std::time_t>(ticks / ticksPerSecond));
}

std::vector<std::pair<std::uint64_t, int>> listeningSocketPorts(std::string_view table) {
    static constexpr std::string_view kListenState = "0A";
    std::vector<std::pair<std::uint64_t, int>> ports;
    bool header = true;
    while (!table.empty()) {
        auto end = table.find('\n');
        auto line = table.substr(0, end);
        table.remove_prefix(end == std::string_view::npos ? table.size() : end + 1);
        // The first line holds column titles and is skipped whatever it says.
        if (std::exchange(header, false)) continue;

        // sl, local address, remote address, state, queues, timer, retransmits, uid, timeout, inode.
        std::array<std::string_view, 10> fields;
        std::size_t count = 0;
        std::size_t position = 0;
        while (count < fields.size()) {
            position = line.find_first_not_of(' ', position);
            if (position == std::string_view::npos) break;
            // The last field has no space after it, so find returns npos and the line's end is
            // used instead.
            auto stop = std::min(line.find(' ', position), line.size());
            fields[count++] = line.substr(position, stop - position);
            position = stop;
        }
        if (count < fields.size() || fields[3] != kListenState) continue;
        auto colon = fields[1].rfind(':');
        int port = 0;
        std::uint64_t inode = 0;
        // The port is hexadecimal and the inode decimal: "0100007F:1F90" gives port 8080. Taking
        // the last colon leaves the address form out of it.
        if (colon == std::string_view::npos || !readNumber(fields[1].substr(colon + 1), port, 16) ||
            !readNumber(fields[9], inode) || inode == 0)
            continue;
        ports.emplace_back(inode, port);
    }
    return ports;
}

// Arguments are separated by zero bytes. Trailing ones go first so that no space is left at the
// end: "node\0server.js\0" becomes "node server.js". An empty command line falls back to the name
// in brackets, as for kernel threads.
std::string commandLineText(std::string_view cmdline, std::string_view name) {
    while (!cmdline.empty() && cmdline.back() == '\0')
        cmdline.remove_suffix(1);
    if (cmdline.empty()) return "[" + std::string(name) + "]";
    std::string text(cmdline);
    std::replace(text.begin(), text.end(), '\0', ' ');
    return text;
}

std::vector<PreviewProcessInfo> ProcProcessSnapshot::processes() const {
    std::vector<PreviewProcessInfo> processes;
    auto boot = bootSeconds();
    // Without the boot time no start text can be made, so nothing is listed.
    if (!boot) return processes;
    for (auto pid : numericEntries("/proc")) {
        auto facts = readProcess(pid);
        if (!facts) continue;
        auto command = procFile("/proc/" + std::to_string(pid) + "/cmdline");
        processes.push_back({{pid, startText(facts->stat, *boot)},
                             facts->stat.parentPid,
                             commandLineText(command, facts->name)});
    }
    return processes;
}

std::vector<PreviewListener> ProcProcessSnapshot::listeners() const {
    // Maps socket inodes to ports; the descriptors of each process are then matched against it,
    // since the tables name no pid.
    std::map<std::uint64_t, int> ports;
    for (const char* table : {"/proc/net/tcp", "/proc/net/tcp6"})
        for (auto [inode, port] : listeningSocketPorts(procFile(table)))
            ports.emplace(inode, port);

    std::vector<PreviewListener> listeners;
    if (ports.empty()) return listeners;
    for (auto pid : numericEntries("/proc")) {
        auto folder = "/proc/" + std::to_string(pid) + "/fd";
        // Lists a port once per process, even when it listens on both IPv4 and IPv6 or holds
        // duplicate descriptors. Processes that share a socket are each listed.
        std::set<int> seen;
        for (auto descriptor : numericEntries(folder)) {
            std::array<char, 64> target{};
            auto path = folder + "/" + std::to_string(descriptor);
            // readlink adds no terminator, so the returned length bounds the text; it is negative
            // if the descriptor has closed meanwhile.
            auto length = readlink(path.c_str(), target.data(), target.size() - 1);
            if (length <= 0) continue;
            std::string_view link(target.data(), static_cast<std::size_t>(length));
            if (!link.starts_with("socket:[") || !link.ends_with("]")) continue;
            std::uint64_t inode = 0;
            // Strips the 8 characters of "socket:[" and the closing bracket: "socket:[12345]" has
            // 14 characters, so 5 remain.
            if (!readNumber(link.substr(8, link.size() - 9), inode)) continue;
            auto port = ports.find(inode);
            if (port != ports.end() && seen.insert(port->second).second)
                listeners.push_back({pid, port->second});
        }
    }
    return listeners;
}

std::optional<ProcessIdentity>
ProcProcessSnapshot::exactIdentity(const PreviewProcessIdentity& process) const {
    auto boot = bootSeconds();
    auto facts = readProcess(process.pid);
    if (!boot || !facts || startText(facts->stat, *boot) != process.started) return std::nullopt;
    return ProcessIdentity{process.pid, facts->stat.startTime};
}

std::optional<PreviewProcessIdentity>
ProcProcessSnapshot::listedIdentity(const ProcessIdentity& process) const {
    auto facts = readProcess(process.pid);
    // Compares ticks, not text, so a reused pid is told apart even within the same second.
    if (!facts || facts->stat.startTime != process.startTime) return std::nullopt;
    auto boot = bootSeconds();
    if (!boot) return std::nullopt;
    return PreviewProcessIdentity{process.pid, startText(facts->stat, *boot)};
}

void ProcProcessSnapshot::terminate(std::int32_t pid) {
    // kill takes 0 and negative numbers as process groups or every process it may signal, hence
    // the guard. SIGTERM is a request: the process may still be running on return.
    if (pid > 0) kill(pid, SIGTERM);
}

} // namespace morvex
