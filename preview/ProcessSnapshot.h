#pragma once

#include "platform/ProcessIdentity.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace morvex {

// One process as the preview-server ledger knows it. The start time is the
// five words weekday, month, day of month, time of day and year joined by
// single blanks ("Wed Dec 16 3:31:55 2026" reads "Wed Dec 16 03:31:55 2026");
// with the pid it names one process across pid reuse, and it survives a
// restart of the application because it is plain text.
struct PreviewProcessIdentity {
    std::int32_t pid = 0;
    std::string started;

    friend bool operator==(const PreviewProcessIdentity&, const PreviewProcessIdentity&) = default;
};

// One live process of a snapshot; never stored.
struct PreviewProcessInfo {
    PreviewProcessIdentity identity;
    std::int32_t parent = 0;
    // The whole command line, executable and arguments joined by blanks.
    std::string command;

    friend bool operator==(const PreviewProcessInfo&, const PreviewProcessInfo&) = default;
};

// One listening TCP socket and the process that holds it.
struct PreviewListener {
    std::int32_t pid = 0;
    int port = 0;

    friend bool operator==(const PreviewListener&, const PreviewListener&) = default;
};

// What the preview-server registry asks of the machine. Every call may
// happen on any thread; an implementation keeps no state between calls.
class ProcessSnapshot {
  public:
    virtual ~ProcessSnapshot() = default;

    // Every live process the user may see, ordered by pid; empty when the
    // process list cannot be read at all (it always holds the caller).
    virtual std::vector<PreviewProcessInfo> processes() const = 0;
    // Every listening TCP socket (IPv4 and IPv6) of those processes, by pid.
    virtual std::vector<PreviewListener> listeners() const = 0;
    // The exact identity of a listed process while it still runs as that
    // process; none once it has ended or its pid belongs to another.
    virtual std::optional<ProcessIdentity> exactIdentity(const PreviewProcessIdentity& process) const = 0;
    // The listed form of a process known by its exact identity while it
    // still runs as that process; none once it has ended. Reads only that
    // one process, so it is cheap enough for the main thread.
    virtual std::optional<PreviewProcessIdentity> listedIdentity(const ProcessIdentity& process) const = 0;
    // Asks the process to end (SIGTERM). Callers confirm its identity first.
    virtual void terminate(std::int32_t pid) = 0;
};

} // namespace morvex
