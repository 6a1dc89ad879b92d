// Undo and redo of a workspace canvas: through the replica, so only this
// person's own changes are taken back, never a collaborator's.

#include "document/CanvasModel.h"
#include "document/DocumentPortability.h"
#include "document/FrameAssets.h"
#include "workspace/controller/WorkspaceDocumentController.h"
#include "workspace/controller/WorkspaceDocumentControllerImpl.h"

namespace morvex {

// What one undo or redo keeps while the replica works. The callbacks share it, and its runtime
// pointer keeps the replica alive even if the controller lets go of it meanwhile. The before
// document and the generation belong together: they describe the canvas the current result was
// computed from.
struct WorkspaceDocumentController::UndoRun {
    bool redo = false;
    std::shared_ptr<WorkspaceReplica> runtime;
    std::optional<std::string> key;
    WorkspaceReference reference;
    MorvexDocument before;
    std::uint64_t generation = 0;
    WorkspaceCRDTResult result;
};

namespace {

Result<MorvexDocument> currentOutgoing(const MorvexDocument& portable) {
    auto document = TRY(FrameAssetHandler::externalized(portable, false));
    document.frameAssets.clear();
    return document;
}

} // namespace

void WorkspaceDocumentController::undo(bool redo) {
    // A sync cycle and an undo share the busy flag, so an undo asked for during either one is
    // dropped, not queued.
    if (m_busy) return;
    if (!m_impl->runtime) return;
    const auto& reference = m_model.workspaceReference();
    if (!reference) return;
    setBusy(true);
    auto run = std::make_shared<UndoRun>();
    run->redo = redo;
    run->runtime = m_impl->runtime;
    run->key = m_activeKey;
    run->reference = *reference;
    auto before = currentOutgoing(portableDocument());
    if (!before) {
        setBusy(false);
        setError(before.error().message);
        return;
    }
    run->before = std::move(*before);
    // Read with no wait after the snapshot, so a later difference means the canvas was edited
    // since.
    run->generation = m_localGeneration;
    std::weak_ptr<WorkspaceDocumentController> weak = weak_from_this();
    run->runtime->undo(run->before, redo, [weak, run](Result<WorkspaceCRDTResult> result) {
        auto self = weak.lock();
        if (!self) return;
        if (!result) return self->failUndo(run, result.error());
        run->result = std::move(*result);
        self->undoAnswered(run);
    });
}

// Repeats until a replica answer arrives with no edit made meanwhile. With generation 7 at the
// start and an edit raising it to 8, the result is rebased and 8 is stored; another edit during
// that rebase makes it 9 and causes one more pass.
void WorkspaceDocumentController::undoAnswered(std::shared_ptr<UndoRun> run) {
    if (!isCurrent(run->key)) return finishUndo(run);
    if (m_localGeneration != run->generation) {
        // The user edited while the replica worked: their edits go on top
        // of the undone state before anything is applied.
        auto after = currentOutgoing(portableDocument());
        if (!after) return failUndo(run, after.error());
        run->generation = m_localGeneration;
        std::weak_ptr<WorkspaceDocumentController> weak = weak_from_this();
        run->runtime->rebase(run->before, *after,
                             [weak, run, after = *after](Result<WorkspaceReplicaMerged> merged) {
                                 auto self = weak.lock();
                                 if (!self) return;
                                 if (!merged) return self->failUndo(run, merged.error());
                                 run->result = std::move(merged->local);
                                 // The next pass must compare against the canvas this rebase
                                 // already took in, or the same edits would be counted again.
                                 run->before = after;
                                 self->undoAnswered(run);
                             });
        return;
    }

    // While this is set, changed() returns at once, so applying the result does not count as an
    // edit by the user.
    m_applying = true;
    auto place = workspaceSettingsURL(run->reference.id);
    DocumentPortability::remember(m_model.workspace(), place);
    auto document = DocumentPortability::local(run->result.document, place);
    // The outgoing copy carried the workspace's id; the tab's own id is put back.
    document.id = m_model.documentID();
    // The document is applied as dirty under the reference taken at the start, because the server
    // has not received the undo yet.
    m_model.applyWorkspaceDocument(document, run->reference, true);
    m_applying = false;
    refreshPresenceGeometry();
    finishUndo(run);
}

void WorkspaceDocumentController::failUndo(std::shared_ptr<UndoRun> run, const Error& error) {
    m_applying = false;
    setError(error.message);
    finishUndo(run);
}

// The busy flag is cleared first, then changed() schedules a cycle. That cycle sends the undo and
// also makes up for a sync that gave up while the flag was set.
void WorkspaceDocumentController::finishUndo(std::shared_ptr<UndoRun>) {
    setBusy(false);
    changed();
}

} // namespace morvex
