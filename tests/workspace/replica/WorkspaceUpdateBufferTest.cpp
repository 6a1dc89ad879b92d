/*
 * Exercises the buffer that holds incoming updates by revision until they are merged. An update is
 * kept if it continues the chain that starts at the document's revision; when one is refused, a
 * flag records that a whole snapshot is needed. The highest revision heard of is tracked apart
 * from the entries, because it decides when that need is over. The tests set the public fields
 * directly to start from states of their choice.
 */
#include "workspace/replica/WorkspaceUpdateBuffer.h"

#include <gtest/gtest.h>

namespace morvex {
namespace {

using Entry = WorkspaceUpdateBuffer::Entry;

// A buffer that starts with a complete chain (as after a merged cycle).
WorkspaceUpdateBuffer chained() {
    WorkspaceUpdateBuffer buffer;
    // Has to be cleared by hand: none of the offers below turns the flag off, so a chain could not
    // end without the need if it began with it.
    buffer.requiresSnapshot = false;
    return buffer;
}

struct Offer {
    std::int64_t revision;
    // The revision the update builds on. It and the text are optional because an announcement may
    // lack either; it then still counts as news of its revision.
    std::optional<std::int64_t> base;
    std::optional<std::string> update;
};

TEST(WorkspaceUpdateBufferTest, ResetValueNeedsTheWholeDocument) {
    WorkspaceUpdateBuffer buffer;
    // The fields are first moved away from their reset values, so the checks below cannot pass by
    // accident.
    buffer.entries.push_back({3, "u"});
    buffer.requiresSnapshot = false;
    buffer.latestRevision = 3;
    buffer.reset();
    EXPECT_TRUE(buffer.entries.empty());
    EXPECT_TRUE(buffer.requiresSnapshot);
    EXPECT_EQ(buffer.latestRevision, -1);
}

TEST(WorkspaceUpdateBufferTest, KeepsOnlyAnUnbrokenChainFromTheDocumentRevision) {
    struct Case {
        const char* name;
        std::vector<Offer> offers;
        std::vector<Entry> entries;
        bool requiresSnapshot;
        std::int64_t latestRevision;
    };
    // One text at the limit and one a single byte above it: the limit itself is still allowed.
    const std::string atLimit(WorkspaceUpdateBuffer::maximumUpdateBytes, 'u');
    const std::string overLimit(WorkspaceUpdateBuffer::maximumUpdateBytes + 1, 'u');
    // In the gap case revision 8 builds on 6 while the last kept entry is 7, so it is refused. The
    // duplicate 7 also builds on 6, but its revision is already held, so it is dropped without
    // asking for a snapshot.
    const std::vector<Case> cases = {
        {"chain from the reference", {{6, 5, "a"}, {7, 6, "b"}}, {{6, "a"}, {7, "b"}}, false, 7},
        {"gap after the chain", {{6, 5, "a"}, {7, 6, "b"}, {8, 6, "c"}}, {{6, "a"}, {7, "b"}}, true, 8},
        {"duplicate is neither kept nor a gap",
         {{6, 5, "a"}, {7, 6, "b"}, {7, 6, "b"}},
         {{6, "a"}, {7, "b"}},
         false,
         7},
        {"first update not on the reference", {{7, 6, "b"}}, {}, true, 7},
        {"no base revision", {{6, std::nullopt, "a"}}, {}, true, 6},
        {"no update text", {{6, 5, std::nullopt}}, {}, true, 6},
        {"update of exactly the limit", {{6, 5, atLimit}}, {{6, atLimit}}, false, 6},
        {"update over the limit", {{6, 5, overLimit}}, {}, true, 6},
        {"chain goes on after a refused update",
         {{6, 5, "a"}, {8, 7, "c"}, {7, 6, "b"}},
         {{6, "a"}, {7, "b"}},
         true,
         8},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto buffer = chained();
        // The last argument, 5, is the document's revision, which the first kept update must build
        // on. In the last case 6 is kept, 8 on 7 is refused because the chain ends at 6, and 7 on
        // 6 is then kept. The need set by 8 remains.
        for (const auto& offer : c.offers)
            buffer.offer(offer.revision, offer.base, offer.update, 5);
        EXPECT_EQ(buffer.entries, c.entries);
        EXPECT_EQ(buffer.requiresSnapshot, c.requiresSnapshot);
        // Refused updates raise it as well: it tells how far the server is, not how far the chain
        // reaches.
        EXPECT_EQ(buffer.latestRevision, c.latestRevision);
    }
}

TEST(WorkspaceUpdateBufferTest, TheUpdateBeyondTheEntryLimitNeedsASnapshotAndTheOthersStay) {
    auto buffer = chained();
    const auto limit = static_cast<std::int64_t>(WorkspaceUpdateBuffer::maximumEntries);
    // Starts from document revision 0, so update n builds on n - 1 and the chain has no gap. Only
    // the number of entries can cause the refusal.
    for (std::int64_t revision = 1; revision <= limit + 1; ++revision)
        buffer.offer(revision, revision - 1, "u", 0);
    EXPECT_EQ(buffer.entries.size(), WorkspaceUpdateBuffer::maximumEntries);
    // The update that did not fit is the one dropped; the older ones are still a usable chain.
    EXPECT_EQ(buffer.entries.back().revision, limit);
    EXPECT_TRUE(buffer.requiresSnapshot);
    EXPECT_EQ(buffer.latestRevision, limit + 1);
}

TEST(WorkspaceUpdateBufferTest, RaisingTheLatestRevisionNeverLowersIt) {
    WorkspaceUpdateBuffer buffer;
    buffer.raiseLatestRevision(15);
    // An older revision reported late must not hide that 15 exists.
    buffer.raiseLatestRevision(12);
    EXPECT_EQ(buffer.latestRevision, 15);
}

TEST(WorkspaceUpdateBufferTest, AcknowledgeRemovesMergedEntriesAndClearsTheNeedOnceCaughtUp) {
    struct Case {
        const char* name;
        bool requiresSnapshot;
        std::int64_t latestRevision;
        std::int64_t acknowledged;
        std::vector<Entry> entries;
        bool requiresSnapshotAfter;
    };
    // Acknowledging 7 removes 6 and 7 and keeps 9. The need is cleared when the acknowledged
    // revision reaches the latest one: 7 against 9 keeps it, 7 against 7 clears it, even with an
    // entry left over.
    const std::vector<Case> cases = {
        {"snapshot still behind the announced revision", true, 9, 7, {{9, "c"}}, true},
        {"snapshot caught up", true, 7, 7, {{9, "c"}}, false},
        {"no need stays no need", false, 9, 7, {{9, "c"}}, false},
        {"everything merged", true, 9, 9, {}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WorkspaceUpdateBuffer buffer;
        buffer.entries = {{6, "a"}, {7, "b"}, {9, "c"}};
        buffer.requiresSnapshot = c.requiresSnapshot;
        // Set on its own and not through offer, so that it can differ from the last entry.
        buffer.latestRevision = c.latestRevision;
        buffer.acknowledge(c.acknowledged);
        EXPECT_EQ(buffer.entries, c.entries);
        EXPECT_EQ(buffer.requiresSnapshot, c.requiresSnapshotAfter);
    }
}

} // namespace
} // namespace morvex
