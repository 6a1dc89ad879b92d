#pragma once

#include "platform/SerialWorker.h"

#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>

namespace morvex {

// What the processes this one started hold in memory, as the kernel counts
// it: the proportional set size (/proc/PID/smaps_rollup) of every
// descendant whose program is named `programName`, summed, with how many
// there are. Read on a worker of its own, at most one reading at a time;
// each figure is that of the last reading finished.
class DescendantProcessMemory {
  public:
    explicit DescendantProcessMemory(std::string programName) : m_programName(std::move(programName)) {}

    // WebKit's web content processes of this application.
    static DescendantProcessMemory& webProcesses();

    // Asks for a new reading unless one is under way.
    void refresh();
    // In MiB; 0 before the first reading has finished.
    std::int64_t pssMiB() const { return m_pssKiB.load() / 1024; }
    std::int64_t processCount() const { return m_count.load(); }

    // The sum over the descendants of `root` named `programName`, read now
    // (blocking: for the worker, or a test), in KiB, and how many they are.
    struct Reading {
        std::int64_t pssKiB = 0;
        std::int64_t count = 0;
    };
    static Reading read(int root, std::string_view programName);

  private:
    std::string m_programName;
    std::atomic<std::int64_t> m_pssKiB{0};
    std::atomic<std::int64_t> m_count{0};
    std::atomic<bool> m_reading{false};
    SerialWorker m_worker;
};

} // namespace morvex
