/*
 * Keeps two script contexts for one canvas in step: user edits go into the local one, server
 * states into the acknowledged one. The snapshot is the acknowledged side's last merge result; its
 * vector is the base for the next edit, and prepare, merge and rebase compare their local document
 * with it to set `dirty`. TRY returns at the first failure, so the order of the steps decides what
 * has already changed by then.
 */
#include "workspace/replica/WorkspaceReplicaCore.h"

namespace morvex {

Result<std::unique_ptr<WorkspaceReplicaCore>> WorkspaceReplicaCore::create(const std::string& state) {
    auto local = TRY(WorkspaceCRDT::create(state));
    auto acknowledged = TRY(WorkspaceCRDT::create(state));
    // Merging the state a context was just built from is how the first snapshot is obtained, so
    // later calls have one from the start.
    auto snapshot = TRY(acknowledged->merge(state));
    return std::unique_ptr<WorkspaceReplicaCore>(
        new WorkspaceReplicaCore(std::move(local), std::move(acknowledged), state, std::move(snapshot)));
}

WorkspaceReplicaCore::WorkspaceReplicaCore(std::unique_ptr<WorkspaceCRDT> local,
                                           std::unique_ptr<WorkspaceCRDT> acknowledged,
                                           std::string checkpoint, WorkspaceCRDTResult snapshot)
    : m_local(std::move(local)), m_acknowledged(std::move(acknowledged)), m_checkpoint(std::move(checkpoint)),
      m_snapshot(std::move(snapshot)) {}

Result<WorkspaceReplicaPrepared> WorkspaceReplicaCore::prepare(const MorvexDocument& document,
                                                               const std::string& checkpoint) {
    // After a merge the checkpoint is the snapshot's state, so a caller that hands that same text
    // back skips the rebuild.
    if (checkpoint != m_checkpoint) {
        // Snapshot and checkpoint move only once the merge succeeded, so after a
        // failure the checkpoint still differs and the next prepare builds again.
        m_acknowledged = TRY(WorkspaceCRDT::create(checkpoint));
        ++m_acknowledgedBuilds;
        m_snapshot = TRY(m_acknowledged->merge(checkpoint));
        m_checkpoint = checkpoint;
    }
    auto local = TRY(m_local->edit(document, m_snapshot.vector));
    const bool dirty = documentsDiffer(local.document, m_snapshot.document);
    return WorkspaceReplicaPrepared{m_snapshot, std::move(local), dirty};
}

Result<WorkspaceReplicaMerged> WorkspaceReplicaCore::merge(const std::vector<std::string>& states,
                                                           const MorvexDocument& latest) {
    // Staged first, so a failure here returns before the acknowledged side has moved.
    TRY_VOID(m_local->stage(latest));
    for (const auto& state : states)
        m_snapshot = TRY(m_acknowledged->merge(state));
    // Moved before the local merge: if that fails, snapshot and checkpoint still match each other.
    m_checkpoint = m_snapshot.state;
    auto local = TRY(m_local->merge(m_snapshot.state));
    const bool dirty = documentsDiffer(local.document, m_snapshot.document);
    return WorkspaceReplicaMerged{m_snapshot, std::move(local), dirty};
}

Result<WorkspaceReplicaMerged> WorkspaceReplicaCore::rebase(const MorvexDocument& before,
                                                            const MorvexDocument& after) {
    // Only the local context changes here; the snapshot is returned as it stood.
    auto local = TRY(m_local->patch(before, after));
    const bool dirty = documentsDiffer(local.document, m_snapshot.document);
    return WorkspaceReplicaMerged{m_snapshot, std::move(local), dirty};
}

Result<WorkspaceCRDTResult> WorkspaceReplicaCore::undo(const MorvexDocument& document, bool redo) {
    TRY_VOID(m_local->stage(document));
    return m_local->undo(redo);
}

} // namespace morvex
