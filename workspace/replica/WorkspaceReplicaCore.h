#pragma once

#include "workspace/replica/WorkspaceCRDT.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace morvex {

// What a commit needs: the acknowledged document and the local edit on top.
struct WorkspaceReplicaPrepared {
    // A copy of the replica's snapshot.
    WorkspaceCRDTResult acknowledged;
    // The reply of the edit on the local context; its update is what to send.
    WorkspaceCRDTResult local;
    // The local document differs from the acknowledged one.
    bool dirty = false;
};

// The server's document after a merge and the local one on top of it.
struct WorkspaceReplicaMerged {
    // A copy of the replica's snapshot.
    WorkspaceCRDTResult server;
    WorkspaceCRDTResult local;
    // The local document differs from the server's.
    bool dirty = false;
};

// The collaborative state of one workspace canvas: `local` holds the user's
// edits on top of `acknowledged`, which holds what the server acknowledged.
// Synchronous and single-threaded; WorkspaceReplica runs one of these on a
// thread of its own.
//
// After a failure: `acknowledged` may already be replaced while `checkpoint`
// still differs from the caller's, so the next prepare rebuilds it again;
// whatever the runtime changed inside a context before failing stays.
class WorkspaceReplicaCore {
  public:
    // Builds both contexts from `state`.
    static Result<std::unique_ptr<WorkspaceReplicaCore>> create(const std::string& state);

    // Writes `document` into the local context against the acknowledged
    // vector; first rebuilds `acknowledged` when `checkpoint` is not the one
    // it was built from or last merged to.
    Result<WorkspaceReplicaPrepared> prepare(const MorvexDocument& document, const std::string& checkpoint);
    // Stages `latest` locally, merges the server's texts in order into
    // `acknowledged`, then brings `local` up to the result.
    Result<WorkspaceReplicaMerged> merge(const std::vector<std::string>& states,
                                         const MorvexDocument& latest);
    // Applies the edits made while a commit was under way to `local`.
    Result<WorkspaceReplicaMerged> rebase(const MorvexDocument& before, const MorvexDocument& after);
    // Stages `document` locally, then undoes (or redoes) the last local change.
    Result<WorkspaceCRDTResult> undo(const MorvexDocument& document, bool redo);

    const std::string& checkpoint() const { return m_checkpoint; }
    const WorkspaceCRDTResult& snapshot() const { return m_snapshot; }
    // How many times `acknowledged` has been built (1 after create).
    std::uint64_t acknowledgedBuilds() const { return m_acknowledgedBuilds; }

  private:
    WorkspaceReplicaCore(std::unique_ptr<WorkspaceCRDT> local, std::unique_ptr<WorkspaceCRDT> acknowledged,
                         std::string checkpoint, WorkspaceCRDTResult snapshot);

    std::unique_ptr<WorkspaceCRDT> m_local;
    std::unique_ptr<WorkspaceCRDT> m_acknowledged;
    std::string m_checkpoint;
    WorkspaceCRDTResult m_snapshot;
    std::uint64_t m_acknowledgedBuilds = 1;
};

} // namespace morvex
