/*
 * Tells one process from a later one with the same id by reading its stat line in /proc and
 * matching id and start time together. A line goes through readStat into parseProcessStat, and
 * both the single lookup and the group scan then drop ended processes. Signalling a group scans
 * first, then looks each member up again just before its kill. Nothing is cached, so an answer
 * holds only for the moment of the read.
 */
#include "platform/ProcessIdentity.h"

#include <cerrno>
#include <charconv>
#include <csignal>
#include <dirent.h>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

namespace morvex {

namespace {

// A process that ended before the open gives none, so callers treat it as gone.
std::optional<ProcessStat> readStat(int pid) {
    std::ifstream file("/proc/" + std::to_string(pid) + "/stat");
    if (!file) return std::nullopt;
    std::string line;
    std::getline(file, line);
    return parseProcessStat(line);
}

// Z has ended but still waits for its parent to collect it; X and x are dead.
bool isLiveState(char state) {
    return state != 'Z' && state != 'X' && state != 'x';
}

template <typename Number> bool readNumber(std::string_view text, Number& value) {
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The whole text must be a number: "12a" and "" both fail, which also filters out the named
    // entries of /proc.
    return error == std::errc() && end == text.data() + text.size();
}

} // namespace

std::optional<ProcessStat> parseProcessStat(std::string_view line) {
    auto open = line.find('(');
    auto close = line.rfind(')');
    if (open == std::string_view::npos || close == std::string_view::npos || close < open)
        return std::nullopt;

    ProcessStat stat;
    if (!readNumber(line.substr(0, line.find_first_of(' ')), stat.pid)) return std::nullopt;

    // Fields after the command name, numbered as in proc(5): state is field 3.
    std::istringstream rest{std::string(line.substr(close + 1))};
    std::string field;
    // For "7 (a) b) S 1 7 7" the text read here is "S 1 7 7": S is field 3, the parent 1 is field
    // 4.
    for (int number = 3; rest >> field; ++number) {
        bool ok = true;
        switch (number) {
        case 3:
            if (field.size() != 1) return std::nullopt;
            stat.state = field[0];
            break;
        case 4:
            ok = readNumber(field, stat.parentPid);
            break;
        case 5:
            ok = readNumber(field, stat.processGroup);
            break;
        case 6:
            ok = readNumber(field, stat.session);
            break;
        case 22:
            if (!readNumber(field, stat.startTime)) return std::nullopt;
            return stat;
        default:
            break;
        }
        if (!ok) return std::nullopt;
    }
    return std::nullopt;
}

std::optional<ProcessIdentity> ProcessIdentity::of(int pid) {
    if (pid <= 0) return std::nullopt;
    auto stat = readStat(pid);
    if (!stat || !isLiveState(stat->state)) return std::nullopt;
    return ProcessIdentity{pid, stat->startTime};
}

bool ProcessIdentity::isAlive() const {
    auto current = of(pid);
    return current && current->startTime == startTime;
}

std::vector<ProcessIdentity> processGroupMembers(const ProcessIdentity& leader) {
    std::vector<ProcessIdentity> members;
    if (leader.pid <= 0) return members;
    std::unique_ptr<DIR, int (*)(DIR*)> proc(opendir("/proc"), closedir);
    if (!proc) return members;
    while (dirent* entry = readdir(proc.get())) {
        int pid = 0;
        if (!readNumber(std::string_view(entry->d_name), pid) || pid <= 0) continue;
        auto stat = readStat(pid);
        if (!stat || !isLiveState(stat->state)) continue;
        // With a leader started at tick 500, a member started at 480 belongs to another use of the
        // group id.
        if (stat->processGroup != leader.pid || stat->startTime < leader.startTime) continue;
        // A later process that got the leader's own pid passes the check above, so its start time
        // must match exactly.
        if (pid == leader.pid && stat->startTime != leader.startTime) continue;
        members.push_back({pid, stat->startTime});
    }
    return members;
}

int signalProcessGroup(const ProcessIdentity& leader, int signal) {
    int signalled = 0;
    for (const auto& member : processGroupMembers(leader)) {
        if (!member.isAlive()) continue;
        if (kill(member.pid, signal) == 0) ++signalled;
    }
    return signalled;
}

} // namespace morvex
