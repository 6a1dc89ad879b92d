/*
 * Takes stock of a process and its descendants from the text files under /proc. One pass over all
 * processes records who is whose child, then a walk from the root reads each member's name and
 * memory. Processes may end while this runs; their files then read as empty text, which gives an
 * empty name and zero sizes instead of an error.
 */
#include "tests/preview/WebProcessCensus.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string_view>
#include <utility>

namespace morvex::test {
namespace {

// Read as a stream to its end, because files under /proc report a size of 0. A file that cannot be
// opened gives an empty string.
std::string censusFileText(const std::filesystem::path& file) {
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The parent pid from /proc/<pid>/stat; the name may hold spaces and parentheses.
pid_t censusParentOf(const std::string& stat) {
    // The last parenthesis ends the name: "12 (a) b) S 7" leaves " S 7", so the parent is 7. Text
    // without one gives 0.
    auto close = stat.rfind(')');
    if (close == std::string::npos) return 0;
    std::istringstream rest(stat.substr(close + 1));
    std::string state;
    pid_t parent = 0;
    rest >> state >> parent;
    return parent;
}

// The proportional set sizes of `process` from /proc/<pid>/smaps_rollup.
void readCensusPss(CensusProcess& process) {
    std::istringstream lines(censusFileText("/proc/" + std::to_string(process.pid) + "/smaps_rollup"));
    // The colon belongs to the label: without it "Pss" would match the "Pss_Anon:" line as well.
    const std::pair<std::string_view, std::uint64_t CensusProcess::*> fields[] = {
        {"Pss:", &CensusProcess::pssKiB},
        {"Pss_Anon:", &CensusProcess::pssAnonKiB},
        {"Pss_File:", &CensusProcess::pssFileKiB},
        {"Pss_Shmem:", &CensusProcess::pssShmemKiB}};
    for (std::string line; std::getline(lines, line);)
        for (const auto& [label, member] : fields)
            if (line.starts_with(label)) std::istringstream(line.substr(label.size())) >> process.*member;
}

} // namespace

WebProcessCensus WebProcessCensus::take(pid_t root) {
    std::multimap<pid_t, pid_t> children;
    // With the error code, a /proc that cannot be opened gives no entries instead of an exception.
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
        const std::string name = entry.path().filename();
        if (name.empty() || !std::ranges::all_of(name, [](char c) { return c >= '0' && c <= '9'; })) continue;
        pid_t pid = std::stoi(name);
        children.emplace(censusParentOf(censusFileText(entry.path() / "stat")), pid);
    }
    WebProcessCensus census;
    // The root is listed too, even when it has no children.
    std::vector<pid_t> pending{root};
    while (!pending.empty()) {
        pid_t pid = pending.back();
        pending.pop_back();
        // The program's name from its command line: the kernel's "comm" cuts
        // names at 15 characters, one short of "WebKitWebProcess".
        std::string commandLine = censusFileText("/proc/" + std::to_string(pid) + "/cmdline");
        // Arguments in the command line are separated by null bytes, so the first one is the
        // program's path.
        std::string name = std::filesystem::path(commandLine.substr(0, commandLine.find('\0'))).filename();
        CensusProcess process{.pid = pid, .name = name};
        readCensusPss(process);
        census.processes.push_back(process);
        auto [first, last] = children.equal_range(pid);
        for (auto it = first; it != last; ++it)
            pending.push_back(it->second);
    }
    return census;
}

std::size_t WebProcessCensus::webProcessCount() const {
    return static_cast<std::size_t>(std::ranges::count_if(
        processes, [](const CensusProcess& p) { return p.name == "WebKitWebProcess"; }));
}

// Shared pages are split among the processes using them, so adding up the tree does not count them
// several times.
std::uint64_t WebProcessCensus::totalPssKiB() const {
    std::uint64_t total = 0;
    for (const auto& process : processes)
        total += process.pssKiB;
    return total;
}

} // namespace morvex::test
