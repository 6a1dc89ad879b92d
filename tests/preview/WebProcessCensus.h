#pragma once

#include <cstdint>
#include <string>
#include <sys/types.h>
#include <vector>

namespace morvex::test {

// One process of a tree, read from /proc.
struct CensusProcess {
    pid_t pid = 0;
    std::string name;
    // Proportional set size: pages shared with other processes count in part.
    std::uint64_t pssKiB = 0;
    // The parts of it that are anonymous memory (heaps), file pages and shared memory.
    std::uint64_t pssAnonKiB = 0;
    std::uint64_t pssFileKiB = 0;
    std::uint64_t pssShmemKiB = 0;
};

// A process and all its descendants, as /proc shows them at the moment of
// the call: what an application costs with the helper processes it started.
struct WebProcessCensus {
    std::vector<CensusProcess> processes;

    static WebProcessCensus take(pid_t root);
    // Processes named like WebKit's web content process.
    std::size_t webProcessCount() const;
    std::uint64_t totalPssKiB() const;
};

} // namespace morvex::test
