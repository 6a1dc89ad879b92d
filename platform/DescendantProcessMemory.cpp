#include "platform/DescendantProcessMemory.h"

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <unistd.h>
#include <vector>

namespace morvex {
namespace {

// The first bytes of a /proc file: these files are small, and a damaged or
// odd one must not make a reading large.
std::string procText(const std::filesystem::path& file) {
    constexpr std::size_t kLimit = 64 * 1024;
    std::ifstream in(file, std::ios::binary);
    std::string text(kLimit, '\0');
    in.read(text.data(), static_cast<std::streamsize>(kLimit));
    text.resize(static_cast<std::size_t>(in.gcount()));
    return text;
}

// The parent pid from /proc/<pid>/stat; the name may hold spaces and parentheses.
int parentOf(const std::string& stat) {
    auto close = stat.rfind(')');
    if (close == std::string::npos) return 0;
    std::istringstream rest(stat.substr(close + 1));
    std::string state;
    int parent = 0;
    rest >> state >> parent;
    return parent;
}

std::int64_t pssKiBOf(int pid) {
    std::istringstream lines(procText("/proc/" + std::to_string(pid) + "/smaps_rollup"));
    for (std::string line; std::getline(lines, line);)
        if (line.starts_with("Pss:")) {
            std::int64_t kib = 0;
            std::istringstream(line.substr(4)) >> kib;
            return kib;
        }
    return 0;
}

} // namespace

DescendantProcessMemory& DescendantProcessMemory::webProcesses() {
    static DescendantProcessMemory memory("WebKitWebProcess");
    return memory;
}

void DescendantProcessMemory::refresh() {
    if (m_reading.exchange(true)) return;
    m_worker.post([this] {
        auto reading = read(static_cast<int>(getpid()), m_programName);
        m_pssKiB = reading.pssKiB;
        m_count = reading.count;
        m_reading = false;
    });
}

DescendantProcessMemory::Reading DescendantProcessMemory::read(int root, std::string_view programName) {
    std::multimap<int, int> children;
    std::error_code error;
    for (std::filesystem::directory_iterator entry("/proc", error), end; !error && entry != end;
         entry.increment(error)) {
        const std::string name = entry->path().filename();
        if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
        children.emplace(parentOf(procText(entry->path() / "stat")), std::stoi(name));
    }
    Reading reading;
    std::vector<int> pending{root};
    while (!pending.empty()) {
        int pid = pending.back();
        pending.pop_back();
        // The program's name from its command line: the kernel's own name of
        // a process stops at 15 characters, one short of "WebKitWebProcess".
        std::string commandLine = procText("/proc/" + std::to_string(pid) + "/cmdline");
        auto program = std::filesystem::path(commandLine.substr(0, commandLine.find('\0'))).filename();
        if (pid != root && program == programName) {
            reading.pssKiB += pssKiBOf(pid);
            ++reading.count;
        }
        auto [first, last] = children.equal_range(pid);
        for (auto it = first; it != last; ++it)
            pending.push_back(it->second);
    }
    return reading;
}

} // namespace morvex
