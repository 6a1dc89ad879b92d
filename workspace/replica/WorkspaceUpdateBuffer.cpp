/*
 * Queues remote updates as an unbroken chain of revisions and asks for the whole document when one
 * cannot be added.
 */
#include "workspace/replica/WorkspaceUpdateBuffer.h"

#include <algorithm>

namespace morvex {

void WorkspaceUpdateBuffer::offer(std::int64_t revision, std::optional<std::int64_t> baseRevision,
                                  const std::optional<std::string>& update, std::int64_t documentRevision) {
    raiseLatestRevision(revision);
    const std::int64_t previous = entries.empty() ? documentRevision : entries.back().revision;
    if (previous >= revision) return; // already waiting
    // With the document at 5 and updates to 6 and 7 waiting, `previous` is 7, so an update to 8
    // must be based on 7.
    if (!baseRevision || *baseRevision != previous || !update || update->size() > maximumUpdateBytes ||
        entries.size() >= maximumEntries) {
        requiresSnapshot = true;
        return;
    }
    entries.push_back(Entry{revision, *update});
}

void WorkspaceUpdateBuffer::acknowledge(std::int64_t revision) {
    std::erase_if(entries, [revision](const Entry& entry) { return entry.revision <= revision; });
    // With 9 announced, merging up to 8 keeps the need for a snapshot and merging up to 9 ends it.
    requiresSnapshot = requiresSnapshot && revision < latestRevision;
}

void WorkspaceUpdateBuffer::raiseLatestRevision(std::int64_t revision) {
    latestRevision = std::max(latestRevision, revision);
}

} // namespace morvex
