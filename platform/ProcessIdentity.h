#pragma once

#include <optional>
#include <string_view>
#include <vector>

namespace morvex {

// One process as the system knows it: its id together with the moment it
// started. An id alone may be handed to an unrelated program once the first
// one is gone; the pair names one process for as long as the machine runs.
struct ProcessIdentity {
    int pid = 0;
    // In clock ticks since boot, as /proc/<pid>/stat gives it.
    unsigned long long startTime = 0;

    // The identity of the live process `pid`, or none when there is none.
    static std::optional<ProcessIdentity> of(int pid);

    // Whether this very process still runs (a zombie has ended).
    bool isAlive() const;

    friend bool operator==(const ProcessIdentity&, const ProcessIdentity&) = default;
};

// The facts of one /proc/<pid>/stat line that identity checks need.
struct ProcessStat {
    int pid = 0;
    char state = '?';
    int parentPid = 0;
    int processGroup = 0;
    int session = 0;
    unsigned long long startTime = 0;
};

// Parses a /proc/<pid>/stat line; the command name may hold blanks and
// parentheses, so fields are counted from the last ")".
std::optional<ProcessStat> parseProcessStat(std::string_view line);

// The live processes of the group that `leader` started (its process group
// id is its pid), the leader included while it runs. A process counts only
// when it started no earlier than the leader, so a group id that was freed and
// handed out again is never taken for the leader's.
std::vector<ProcessIdentity> processGroupMembers(const ProcessIdentity& leader);

// Sends `signal` to every confirmed member of the leader's group, each checked
// again by identity just before; returns how many were signalled.
int signalProcessGroup(const ProcessIdentity& leader, int signal);

} // namespace morvex
