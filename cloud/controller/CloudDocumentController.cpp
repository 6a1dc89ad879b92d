/*
 * Carries each save through a shared SaveRun: save marks the controller busy and waits for the
 * account, continueAfterPrepare builds the snapshot, update or createFile sends it, and succeed or
 * failSave ends the run. m_busy stays set across all these waits, so saves never overlap. Every
 * ending clears it and then calls scheduleAutosave, which starts a new wait only if canAutosave
 * agrees. Panel, copy, busy and error changes notify observers only when the value differs.
 */
#include "cloud/controller/CloudDocumentController.h"

#include "cloud/account/MorvexCloud.h"
#include "document/CanvasModel.h"
#include "document/DocumentCoding.h"
#include "document/DocumentPortability.h"
#include "document/FrameAssets.h"
#include "document/UnicodeBlanks.h"

#include <utility>

namespace morvex {

// One run of save(): what it started with and what it has made so far.
struct CloudDocumentController::SaveRun {
    bool automatically = false;
    std::optional<std::string> title;
    std::optional<Uuid> teamID;
    SaveCompletion completion;
    // The model's document id at the start; a different id when the reply comes means the tab now
    // holds another canvas.
    Uuid startedWith;
    // The account the save is made for, as it was once prepared: the
    // reference of a created file names them even if the account changes
    // while the request runs.
    Uuid userID;
    std::string origin;
    // The tab's own content, encoded before the snapshot is altered for sharing. It goes to
    // completeCloudSave, not to the service.
    std::string localData;
    MorvexDocument snapshot;
    std::string trimmedTitle;

    void finish(bool saved) {
        // Emptied before the call, so the completion runs at most once; an unset one is skipped.
        if (auto done = std::exchange(completion, nullptr)) done(saved);
    }
};

std::string_view CloudDocumentController::rawValue(Panel panel) {
    switch (panel) {
    case Panel::destination:
        return "destination";
    case Panel::save:
        return "save";
    case Panel::open:
        return "open";
    }
    return "";
}

std::optional<CloudDocumentController::Panel>
CloudDocumentController::panelFromRawValue(std::string_view text) {
    // Searches through rawValue so both directions share one spelling. A new panel must be added
    // to this list too, or its text yields none.
    for (auto panel : {Panel::destination, Panel::save, Panel::open})
        if (rawValue(panel) == text) return panel;
    return std::nullopt;
}

std::shared_ptr<CloudDocumentController> CloudDocumentController::create(CanvasModel& model, MainQueue& queue,
                                                                         MorvexCloud& cloud) {
    // make_shared needs a public constructor; the private Passkey type keeps outside code going
    // through create.
    return std::make_shared<CloudDocumentController>(Passkey{}, model, queue, cloud);
}

CloudDocumentController::CloudDocumentController(Passkey, CanvasModel& model, MainQueue& queue,
                                                 MorvexCloud& cloud)
    : m_model(model), m_queue(queue), m_cloud(cloud) {}

std::filesystem::path CloudDocumentController::settingsURL(const Uuid& documentID) {
    return DocumentPortability::remoteSettingsURL(documentID);
}

std::string CloudDocumentController::trimmedTitle(std::string_view title) {
    return std::string(trimmedBlanks(title));
}

void CloudDocumentController::setPanel(std::optional<Panel> panel) {
    if (m_panel == panel) return;
    m_panel = panel;
    m_observers.notify(Published::panel);
}

void CloudDocumentController::setSaveCopy(bool saveCopy) {
    if (m_saveCopy == saveCopy) return;
    m_saveCopy = saveCopy;
    m_observers.notify(Published::saveCopy);
}

std::function<void()> CloudDocumentController::takeAfterSave() {
    return std::exchange(m_afterSave, nullptr);
}

void CloudDocumentController::setBusy(bool busy) {
    if (m_busy == busy) return;
    m_busy = busy;
    m_observers.notify(Published::busy);
}

void CloudDocumentController::setError(std::optional<std::string> error) {
    if (m_error == error) return;
    m_error = std::move(error);
    m_observers.notify(Published::error);
}

bool CloudDocumentController::canAutosave() const {
    return !m_stopped && m_model.cloudReference() && m_model.isDirty() && !m_busy && !m_panel &&
           !m_saveCopy && !m_error;
}

void CloudDocumentController::scheduleAutosave() {
    // Cancelling first is what makes repeated calls restart the wait, and it also drops a wait
    // that is no longer allowed.
    m_autosaveTask.cancel();
    if (!canAutosave()) return;
    m_autosaveTask = m_queue.postAfter(kAutosaveDelay, [weak = weak_from_this()] {
        auto self = weak.lock();
        if (!self) return;
        self->m_autosaveTask = Timer();
        // Asked again because a panel, an error or a manual save may have come up during the wait.
        if (self->canAutosave()) self->save(std::nullopt, std::nullopt, true);
    });
}

void CloudDocumentController::stop() {
    m_stopped = true;
    m_autosaveTask.cancel();
    m_autosaveTask = Timer();
}

void CloudDocumentController::finishSave() {
    // Taken out of the member before it runs, so the action can set a new one without losing it.
    auto action = takeAfterSave();
    if (action && !m_model.isDirty()) action();
}

void CloudDocumentController::save(std::optional<std::string> title, std::optional<Uuid> teamID,
                                   bool automatically, SaveCompletion completion) {
    // A refused save answers false within the call and leaves the error, the panel and the running
    // save as they are.
    if (m_busy || (automatically && !canAutosave())) {
        if (completion) completion(false);
        return;
    }
    m_autosaveTask.cancel();
    m_autosaveTask = Timer();

    auto run = std::make_shared<SaveRun>();
    run->automatically = automatically;
    run->title = std::move(title);
    run->teamID = teamID;
    run->completion = std::move(completion);
    run->startedWith = m_model.documentID();

    setBusy(true);
    setError(std::nullopt);
    m_cloud.prepare([weak = weak_from_this(), run](Result<void> prepared) {
        auto self = weak.lock();
        if (!self) return;
        if (!prepared) return self->failSave(run, prepared.error().message);
        self->continueAfterPrepare(run);
    });
}

void CloudDocumentController::continueAfterPrepare(std::shared_ptr<SaveRun> run) {
    const auto& user = m_cloud.user();
    if (!user) {
        // An automatic save reports an error without opening a panel, and that error holds further
        // automatic saves back. A manual one opens the save panel with no error, since signing in
        // is the next step there.
        if (run->automatically) return failSave(run, std::string(kSignInToResumeMessage));
        setPanel(Panel::save);
        setBusy(false);
        scheduleAutosave();
        return run->finish(false);
    }
    run->userID = user->id;
    run->origin = m_cloud.origin();

    auto session = m_model.sessionDocument();
    auto localData = encodeMorvexDocument(session, DocumentLayout::compact);
    if (!localData) return failSave(run, localData.error().message);
    run->localData = std::move(*localData);

    const auto& reference = m_model.cloudReference();
    DocumentPortability::remember(session.workspace,
                                  settingsURL(reference ? reference->id : m_model.documentID()));

    auto snapshot = DocumentPortability::shared(session, settingsURL(session.id));
    // Emptied in the snapshot only; localData, already encoded above, keeps the session's own
    // workspace.
    if (snapshot.workspace) snapshot.workspace->repositoryRoot.clear();
    auto assets = FrameAssetHandler::validatedManifest(snapshot.items);
    if (!assets) return failSave(run, assets.error().message);
    snapshot.frameAssets = std::move(*assets);
    // A copy must not share the original's document id. A canvas with a workspace reference gets a
    // fresh id below for its cloud version as well.
    if (m_saveCopy) snapshot.id = Uuid::random();
    // Only a missing title falls back to the model's. A given title of "  " trims to nothing and
    // fails below with kEmptyTitleMessage, while " Plan " is saved as "Plan".
    run->trimmedTitle = trimmedTitle(run->title ? *run->title : m_model.title());
    snapshot.title = run->trimmedTitle;
    if (m_model.workspaceReference()) snapshot.id = Uuid::random();
    if (run->trimmedTitle.empty()) return failSave(run, std::string(kEmptyTitleMessage));

    auto encoded = encodeMorvexDocument(snapshot, DocumentLayout::compact);
    if (!encoded) return failSave(run, encoded.error().message);
    // Measured on the finished snapshot, after its title, id and assets are set, so the limit
    // applies to what is sent rather than to localData.
    if (encoded->size() > kMaximumSnapshotBytes) return failSave(run, std::string(kTooLargeMessage));
    run->snapshot = std::move(snapshot);

    if (reference && !m_saveCopy)
        update(std::move(run));
    else
        createFile(std::move(run));
}

void CloudDocumentController::update(std::shared_ptr<SaveRun> run) {
    const auto& reference = *m_model.cloudReference();
    // With an unconfirmed update for the same reference, this run's title, snapshot and localData
    // go unused and the old ones are sent again under the same requestID. A pending update for
    // another reference is replaced.
    if (!m_pendingSave || m_pendingSave->reference != reference)
        m_pendingSave =
            PendingSave{reference, run->trimmedTitle, run->snapshot, run->localData, Uuid::random()};

    const auto& pending = *m_pendingSave;
    m_cloud.save(pending.reference, pending.title, pending.snapshot, pending.requestID,
                 [weak = weak_from_this(), run](Result<std::int64_t> revision) {
                     auto self = weak.lock();
                     if (!self) return;
                     // On failure m_pendingSave stays, which is what lets the next save repeat the
                     // request.
                     if (!revision) return self->failSave(run, revision.error().message);
                     if (self->m_model.documentID() != run->startedWith || !self->m_pendingSave)
                         return self->failSave(run, std::string(kCanvasChangedMessage));
                     // The model is told what was actually sent, not what it holds now. If it
                     // still reports itself dirty afterwards, succeed starts the wait for the
                     // newer edits.
                     auto pending = std::move(*self->m_pendingSave);
                     self->m_pendingSave.reset();
                     auto saved = pending.reference;
                     // The next update is made against the revision the service returned: a link
                     // at revision 4 answered with 5 is recorded as 5.
                     saved.revision = *revision;
                     self->m_model.completeCloudSave(saved, pending.localData, pending.title,
                                                     pending.snapshot.id);
                     self->succeed(run);
                 });
}

void CloudDocumentController::createFile(std::shared_ptr<SaveRun> run) {
    m_cloud.create(
        run->trimmedTitle, run->snapshot, run->teamID, [weak = weak_from_this(), run](Result<Uuid> created) {
            auto self = weak.lock();
            if (!self) return;
            if (!created) return self->failSave(run, created.error().message);
            // Dropped even when the canvas has changed, so an older unconfirmed update is not
            // repeated after a new file was created.
            self->m_pendingSave.reset();
            if (self->m_model.documentID() != run->startedWith)
                return self->failSave(run, std::string(kCanvasChangedMessage));
            CloudReference reference{*created, 0, run->origin, run->userID};
            // Stored under the new cloud id, because continueAfterPrepare looks up a linked canvas
            // by its reference's id.
            DocumentPortability::remember(self->m_model.workspace(), settingsURL(*created));
            self->m_model.completeCloudSave(reference, run->localData, run->trimmedTitle, run->snapshot.id);
            self->succeed(run);
        });
}

void CloudDocumentController::succeed(const std::shared_ptr<SaveRun>& run) {
    setPanel(std::nullopt);
    // Runs while m_busy is still set, so a save started by the after-save action would be refused.
    finishSave();
    setBusy(false);
    // Must follow setPanel and setBusy, since canAutosave refuses while a panel is shown or a save
    // is running. The completion comes last and may start another save.
    scheduleAutosave();
    run->finish(true);
}

void CloudDocumentController::failSave(const std::shared_ptr<SaveRun>& run, std::string message) {
    // Set before scheduleAutosave, which then only cancels: a failed save is not retried
    // automatically until the error is cleared. The after-save action stays in place for a later
    // save.
    setError(std::move(message));
    if (!run->automatically) setPanel(Panel::save);
    setBusy(false);
    scheduleAutosave();
    run->finish(false);
}

} // namespace morvex
