/*
 * Plays the two sides of a synchronised document against each other: a server-side CRDT context
 * makes states and updates, and a replica core takes them in and answers with its own. The tests
 * start both from one encoded state, so whatever differs later comes from an edit in the test.
 * Local edits enter the replica as whole documents through prepare, merge, rebase or undo, while
 * server changes enter as a checkpoint or as a list of updates. The results are checked by
 * comparing encoded documents, checkpoints and the dirty flag.
 */
#include "workspace/replica/WorkspaceReplicaCore.h"

#include "tests/workspace/replica/ReplicaFixtures.h"

namespace morvex {
namespace {

using namespace test;

// The server's state of the sample document, written by another context.
struct Server {
    // Must stay declared above latest: members are initialised in declaration order, and the
    // initialiser of latest already calls edit on this context.
    std::unique_ptr<WorkspaceCRDT> crdt = newCRDT();
    WorkspaceCRDTResult latest = valueOf(crdt->edit(sampleDocument(), ""));

    const WorkspaceCRDTResult& edit(const MorvexDocument& document) {
        // The vector of the previous result goes in with the edit, so latest has to be replaced on
        // each call. The returned reference points at this member, and the next edit overwrites
        // what it shows.
        latest = valueOf(crdt->edit(document, latest.vector));
        return latest;
    }
};

TEST(WorkspaceReplicaCoreTest, CreateStartsFromTheGivenState) {
    Server server;
    auto replica = valueOf(WorkspaceReplicaCore::create(server.latest.state));
    EXPECT_EQ(replica->checkpoint(), server.latest.state);
    EXPECT_EQ(encoded(replica->snapshot().document), encoded(sampleDocument()));
    // A state that cannot be read gives a failed result instead of a core.
    EXPECT_FALSE(WorkspaceReplicaCore::create("////////"));
}

TEST(WorkspaceReplicaCoreTest, PrepareRebuildsTheAcknowledgedContextOnlyForAnotherCheckpoint) {
    Server server;
    auto replica = valueOf(WorkspaceReplicaCore::create(server.latest.state));
    const auto first = valueOf(replica->prepare(sampleDocument(), server.latest.state));
    // The checkpoint given here is the one the core was created from, so the count stands at 1
    // after the first prepare. Only the different state further down moves it to 2.
    EXPECT_EQ(replica->acknowledgedBuilds(), 1u);
    EXPECT_FALSE(first.dirty);

    auto renamed = sampleDocument();
    renamed.title = "Renamed on the server";
    // Held as a copy, since edit returns a reference into the server.
    const auto acknowledged = server.edit(renamed);
    const auto second = valueOf(replica->prepare(renamed, acknowledged.state));
    EXPECT_EQ(replica->acknowledgedBuilds(), 2u);
    EXPECT_EQ(replica->checkpoint(), acknowledged.state);
    EXPECT_EQ(second.acknowledged.document.title, "Renamed on the server");
    EXPECT_FALSE(second.dirty) << "the local edit equals the acknowledged document";
}

TEST(WorkspaceReplicaCoreTest, DirtyComparesTheDocumentsTheRuntimeReturned) {
    struct Case {
        const char* name;
        // A plain function pointer is enough because the lambdas in the table capture nothing.
        void (*change)(MorvexDocument&);
        bool dirty;
    };
    const std::vector<Case> cases = {
        {"unchanged", [](MorvexDocument&) {}, false},
        {"title", [](MorvexDocument& d) { d.title = "Other"; }, true},
        {"one coordinate", [](MorvexDocument& d) { d.items[2].x += 0.25; }, true},
        {"order of items", [](MorvexDocument& d) { std::swap(d.items[0], d.items[1]); }, true},
        {"a reply", [](MorvexDocument& d) { d.comments[0].replies.clear(); }, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh server and replica for every case: prepare writes the document into the replica,
        // so a shared one would carry the change of one case into the next.
        Server server;
        auto replica = valueOf(WorkspaceReplicaCore::create(server.latest.state));
        auto document = sampleDocument();
        c.change(document);
        const auto prepared = valueOf(replica->prepare(document, server.latest.state));
        EXPECT_EQ(prepared.dirty, c.dirty);
        // The replica must give back exactly what was written, also for the unchanged case;
        // otherwise dirty would be judged on a document the caller never had.
        EXPECT_EQ(encoded(prepared.local.document), encoded(document));
    }
}

TEST(WorkspaceReplicaCoreTest, ACommitSendsAnUpdateTheServerCanMerge) {
    Server server;
    auto replica = valueOf(WorkspaceReplicaCore::create(server.latest.state));
    auto edited = sampleDocument();
    edited.items.push_back(story("Added locally"));
    const auto prepared = valueOf(replica->prepare(edited, server.latest.state));
    ASSERT_TRUE(prepared.dirty);
    // Only the update travels, not the local state: the server already holds the sample document,
    // and the added item is all it lacks.
    const auto onServer = valueOf(server.crdt->merge(prepared.local.update));
    EXPECT_EQ(encoded(onServer.document), encoded(edited));

    // A whole state is accepted in the list of updates, here the one the server has after taking
    // in the commit.
    const auto merged = valueOf(replica->merge({onServer.state}, edited));
    EXPECT_FALSE(merged.dirty);
    EXPECT_EQ(replica->checkpoint(), merged.server.state);
    // Equal vectors mean that both contexts have seen the same edits, which is stronger than two
    // documents that merely look alike.
    EXPECT_EQ(merged.local.vector, onServer.vector);
}

TEST(WorkspaceReplicaCoreTest, MergeBringsRemoteUpdatesUnderLocalEditsInOrder) {
    Server server;
    auto replica = valueOf(WorkspaceReplicaCore::create(server.latest.state));
    const auto before = server.latest.vector;
    auto first = sampleDocument();
    first.title = "First";
    // These edits go to the context directly and not through Server::edit, so latest keeps
    // describing the state the replica started from. Both are given the same earlier vector.
    const auto update1 = valueOf(server.crdt->edit(first, before)).update;
    auto second = first;
    second.items.pop_back();
    const auto update2 = valueOf(server.crdt->edit(second, before)).update;

    // This document still has the old title and the item the server removed. The merge must read
    // it as one changed global against what the replica last held, not as a wish to bring the old
    // values back.
    auto local = sampleDocument();
    local.globals["theme"] = "light"; // edited since the last prepare
    const auto merged = valueOf(replica->merge({update1, update2}, local));
    EXPECT_EQ(merged.server.document.title, "First");
    EXPECT_EQ(merged.server.document.items.size(), 2u);
    EXPECT_EQ(merged.local.document.globals.at("theme"), "light");
    EXPECT_EQ(merged.local.document.title, "First");
    // The theme exists only on the local side, so there is still something to commit after the
    // merge.
    EXPECT_TRUE(merged.dirty);
    EXPECT_EQ(replica->checkpoint(), merged.server.state);
}

TEST(WorkspaceReplicaCoreTest, MergeOfNothingStillStagesAndCatchesUp) {
    Server server;
    auto replica = valueOf(WorkspaceReplicaCore::create(server.latest.state));
    auto local = sampleDocument();
    local.title = "Staged";
    // With no updates the call still writes the local document into the replica, so an edit made
    // since the last call is not lost. The server side keeps the sample's title.
    const auto merged = valueOf(replica->merge({}, local));
    EXPECT_EQ(merged.local.document.title, "Staged");
    EXPECT_EQ(merged.server.document.title, "Team canvas");
    EXPECT_TRUE(merged.dirty);
    EXPECT_EQ(replica->checkpoint(), replica->snapshot().state);
}

TEST(WorkspaceReplicaCoreTest, RebaseAppliesEditsMadeDuringACommit) {
    Server server;
    auto replica = valueOf(WorkspaceReplicaCore::create(server.latest.state));
    auto committed = sampleDocument();
    committed.title = "Committed";
    // Puts the committed document into the local side first, as a commit would; the rebase then
    // has only the later item title to add.
    ASSERT_TRUE(replica->prepare(committed, server.latest.state));
    auto later = committed;
    later.items[1].title = "Edited during the commit";
    const auto rebased = valueOf(replica->rebase(committed, later));
    EXPECT_EQ(encoded(rebased.local.document), encoded(later));
    // No answer to the commit has come in, so the server side is still the acknowledged snapshot.
    // That is why the result is dirty: neither the commit nor the later edit is part of it.
    EXPECT_EQ(encoded(rebased.server.document), encoded(replica->snapshot().document));
    EXPECT_TRUE(rebased.dirty);
}

TEST(WorkspaceReplicaCoreTest, UndoWritesTheGivenDocumentFirst) {
    Server server;
    auto replica = valueOf(WorkspaceReplicaCore::create(server.latest.state));
    auto first = sampleDocument();
    first.title = "First";
    ASSERT_TRUE(replica->prepare(first, server.latest.state));
    auto second = first;
    second.title = "Second"; // never prepared: undo writes it, then takes it back
    EXPECT_EQ(valueOf(replica->undo(second, false)).document.title, "First");
    // With true the call redoes. It is handed the document the undo returned, because a different
    // one would first be written as a new edit.
    EXPECT_EQ(valueOf(replica->undo(first, true)).document.title, "Second");
}

TEST(WorkspaceReplicaCoreTest, AFailedRebuildLeavesTheCheckpointForTheNextPrepare) {
    Server server;
    auto replica = valueOf(WorkspaceReplicaCore::create(server.latest.state));
    EXPECT_FALSE(replica->prepare(sampleDocument(), "////////"));
    EXPECT_EQ(replica->checkpoint(), server.latest.state);
    // Preparing with the old checkpoint must work straight after the failure, without creating the
    // core anew.
    const auto recovered = valueOf(replica->prepare(sampleDocument(), server.latest.state));
    EXPECT_FALSE(recovered.dirty);
}

} // namespace
} // namespace morvex
