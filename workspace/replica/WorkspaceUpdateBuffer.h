#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace morvex {

// Remote document updates waiting for the next sync cycle. An update is kept
// only while the waiting ones chain unbroken from the document's revision;
// anything else marks the buffer as needing the whole document, so no remote
// change is lost, only fetched in another form. The reset value (a new or
// reconnected session) already needs the whole document.
struct WorkspaceUpdateBuffer {
    static constexpr std::size_t maximumEntries = 128;
    static constexpr std::size_t maximumUpdateBytes = 256'000;

    struct Entry {
        // The document revision the update leads to.
        std::int64_t revision = 0;
        // The CRDT update as the server sent it.
        std::string update;

        friend bool operator==(const Entry&, const Entry&) = default;
    };

    // Oldest first; revisions increase strictly.
    std::vector<Entry> entries;
    // The next cycle without local changes must fetch the whole document.
    bool requiresSnapshot = true;
    // The highest revision announced in this session; -1 before any.
    std::int64_t latestRevision = -1;

    // Offers update `update` leading to `revision`, made on `baseRevision`,
    // while the document's workspace reference is at `documentRevision`
    // (callers offer only revisions above it).
    void offer(std::int64_t revision, std::optional<std::int64_t> baseRevision,
               const std::optional<std::string>& update, std::int64_t documentRevision);
    // Everything up to `revision` has been merged.
    void acknowledge(std::int64_t revision);
    // The server announced `revision`; never lowers latestRevision.
    void raiseLatestRevision(std::int64_t revision);
    // Back to the reset value.
    void reset() { *this = WorkspaceUpdateBuffer{}; }

    friend bool operator==(const WorkspaceUpdateBuffer&, const WorkspaceUpdateBuffer&) = default;
};

} // namespace morvex
