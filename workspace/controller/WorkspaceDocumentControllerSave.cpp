// The first save of a canvas into a workspace, and the background download
// of the images a workspace document refers to.

#include "document/CanvasModel.h"
#include "document/DocumentPortability.h"
#include "document/FrameAssets.h"
#include "document/UnicodeBlanks.h"
#include "workspace/controller/WorkspaceCanvas.h"
#include "workspace/controller/WorkspaceDocumentController.h"
#include "workspace/controller/WorkspaceDocumentControllerImpl.h"
#include "workspace/replica/WorkspaceCRDT.h"

#include <algorithm>
#include <system_error>

namespace morvex {

// Carries one first save through its asynchronous steps: saveNew uploads the images, saveUploaded
// builds the state, saveSend puts it on the server, saveAnswered reads the answer, and
// saveHydrated and saveMerged fold in later edits and apply the result. This record lives for one
// attempt, while m_impl->creating outlasts failures so a retry can resend the same request. Steps
// that resume after a wait check that the canvas still shows the same document. Separately,
// hydrateInBackground fetches missing images for a document already in a workspace, one download
// at a time.
struct WorkspaceDocumentController::FirstSave {
    std::string title;
    WorkspaceConnectionProfile profile;
    // Told the outcome once: saveMerged and failSave empty it as they call it.
    std::function<void(bool)> done;
    // While a new record is being prepared.
    Uuid sourceID;
    // Sorted bytes of the canvas before the upload began, handed to Creating as the baseline for
    // spotting later edits.
    std::string localData;
    // The server's answer and the document it describes.
    WorkspaceEnvelope envelope;
    // Read from the answer's state in saveAnswered; saveHydrated compares the merge against it.
    MorvexDocument serverDocument;
    // The canvas as it was folded into the merge running beside the window.
    std::string foldedData;
};

namespace {

std::string trimmed(std::string_view text) {
    return std::string(trimmedBlanks(text));
}

// Ends a save whose canvas has been replaced by another document while a step was running.
Error cancelled() {
    return Error{std::string(WorkspaceDocumentController::kCancelledMessage), "cancelled"};
}

// A context of its own for one reading of a state: merges `state` into a
// context made from `base` (none: an empty one) after writing `edit`, when given.
Result<WorkspaceCRDTResult> mergedState(const std::optional<std::string>& base, const std::string& state,
                                        const std::optional<MorvexDocument>& edit = std::nullopt) {
    auto crdt = TRY(WorkspaceCRDT::create(base));
    // The edit goes in before the merge, so it is written against `base` and not against what
    // `state` brings.
    if (edit) TRY(crdt->edit(*edit, ""));
    return crdt->merge(state);
}

} // namespace

// A call during another operation is refused through `done` alone, leaving the shown error and the
// busy flag as they are.
void WorkspaceDocumentController::saveNew(std::string title, const WorkspaceConnectionProfile& profile,
                                          std::function<void(bool)> done) {
    if (m_busy) {
        if (done) done(false);
        return;
    }
    setBusy(true);
    setError(std::nullopt);
    // Shared, because each step's callback holds it until the next step takes over.
    auto save = std::make_shared<FirstSave>();
    save->title = trimmed(title);
    save->profile = profile;
    save->done = std::move(done);
    if (save->title.empty()) return failSave(save, Error{std::string(kEmptyTitleMessage), "cloud"});

    auto& creating = m_impl->creating;
    // A prepared record is reused only for the same canvas and workspace, so
    // a retry sends the identical request.
    if (creating && (creating->sourceID != m_model.documentID() || creating->profileID != profile.origin))
        creating.reset();
    // Upload and state building are skipped on a retry. Edits or a new title since then are not in
    // this request; saveHydrated picks them up after the answer.
    if (creating) return saveSend(save);

    save->sourceID = m_model.documentID();
    auto document = portableDocument();
    // Taken before the upload starts, so whatever the user changes from here on shows up as a
    // difference in saveHydrated.
    auto localData = sortedDocumentBytes(m_model.collaborationDocument());
    if (!localData) return failSave(save, localData.error());
    save->localData = std::move(*localData);
    // The cloud document gets an id of its own, which also names it in the request. The canvas
    // keeps its present id for now, and the later checks compare against that one through
    // sourceID.
    document.id = Uuid::random();
    document.title = save->title;
    std::weak_ptr<WorkspaceDocumentController> weak = weak_from_this();
    m_hub.uploadAssets(std::move(document), profile.origin, [weak, save](Result<MorvexDocument> uploaded) {
        if (auto self = weak.lock()) self->saveUploaded(save, std::move(uploaded));
    });
}

void WorkspaceDocumentController::saveUploaded(std::shared_ptr<FirstSave> save,
                                               Result<MorvexDocument> uploaded) {
    if (!uploaded) return failSave(save, uploaded.error());
    // The upload may have taken a while; its result must not be saved on behalf of a different
    // canvas.
    if (m_model.documentID() != save->sourceID) return failSave(save, cancelled());
    // Writing a large canvas into a fresh state takes the script engine a
    // while: it runs beside the window, which shows the save in progress.
    auto document = std::make_shared<MorvexDocument>(std::move(*uploaded));
    std::weak_ptr<WorkspaceDocumentController> weak = weak_from_this();
    WorkspaceReplica::runAlone<WorkspaceCRDTResult>(
        m_queue,
        [document]() -> Result<WorkspaceCRDTResult> {
            auto crdt = TRY(WorkspaceCRDT::create(std::nullopt));
            return crdt->edit(*document, "");
        },
        [weak, save, document](Result<WorkspaceCRDTResult> first) {
            auto self = weak.lock();
            if (!self) return;
            if (!first) return self->failSave(save, first.error());
            // Checked again, as the canvas could also have been switched while the state was being
            // built.
            if (self->m_model.documentID() != save->sourceID) return self->failSave(save, cancelled());
            // Set only when document and state are both complete, so a record found by a later
            // saveNew can be sent as it stands.
            self->m_impl->creating =
                Impl::Creating{save->sourceID, save->profile.origin, std::move(*document), save->localData,
                               std::move(first->state)};
            self->saveSend(save);
        });
}

// Needs m_impl->creating to be filled, either just now by saveUploaded or by an earlier attempt.
void WorkspaceDocumentController::saveSend(std::shared_ptr<FirstSave> save) {
    const auto& creating = *m_impl->creating;
    auto id = creating.document.id.toString();
    // The whole state goes as the update, and the document's id doubles as
    // the request id, on every attempt.
    nlohmann::json body = {{"update", creating.state}, {"requestID", id}, {"responseVector", ""}};
    std::weak_ptr<WorkspaceDocumentController> weak = weak_from_this();
    m_hub.request<WorkspaceEnvelope>(save->profile.origin, "documents/" + id, "PUT", std::move(body), true,
                                     {}, [weak, save](Result<WorkspaceEnvelope> answer) {
                                         auto self = weak.lock();
                                         if (!self) return;
                                         if (!answer) return self->failSave(save, answer.error());
                                         self->saveAnswered(save, std::move(*answer));
                                     });
}

void WorkspaceDocumentController::saveAnswered(std::shared_ptr<FirstSave> save, WorkspaceEnvelope envelope) {
    const auto& creating = m_impl->creating;
    // The record may have been dropped or the canvas switched while the request was under way; the
    // answer then belongs to nothing on screen.
    if (!creating || m_model.documentID() != creating->sourceID)
        return failSave(save, Error{std::string(kCanvasChangedMessage), "cloud"});
    save->envelope = std::move(envelope);
    std::weak_ptr<WorkspaceDocumentController> weak = weak_from_this();
    // Merging a state into a context made from that same state adds nothing; it is done for the
    // document the result contains.
    WorkspaceReplica::runAlone<WorkspaceCRDTResult>(
        m_queue, [state = save->envelope.state] { return mergedState(state, state); },
        [weak, save](Result<WorkspaceCRDTResult> server) {
            auto self = weak.lock();
            if (!self) return;
            if (!server) return self->failSave(save, server.error());
            save->serverDocument = std::move(server->document);
            // The images come before the document is applied. If this fails, the record stays in
            // place and a retry sends the same request again.
            self->m_hub.hydrateAssets(save->serverDocument, save->profile.origin,
                                      [weak, save](Result<void> hydrated) {
                                          auto self = weak.lock();
                                          if (!self) return;
                                          if (!hydrated) return self->failSave(save, hydrated.error());
                                          self->saveHydrated(save);
                                      });
        });
}

// Works out what the canvas should hold now: the sent state, the user's later edits and the
// server's answer. saveMerged may call it again, so it reads the canvas afresh each time.
void WorkspaceDocumentController::saveHydrated(std::shared_ptr<FirstSave> save) {
    auto& creating = m_impl->creating;
    if (!creating || m_model.documentID() != creating->sourceID) return failSave(save, cancelled());

    // What the user changed while the save was in flight is folded in, and
    // then travels through the dirty state and the next sync.
    auto current = sortedDocumentBytes(m_model.collaborationDocument());
    if (!current) return failSave(save, current.error());
    // The title counts as well. If a first attempt was prepared as "Plan" and the retry says "Plan
    // B", the request still carries "Plan", and the new title becomes an edit here.
    bool unchanged = *current == creating->localData && save->title == creating->document.title;
    // Remembers which canvas this merge has seen, for saveMerged to compare with.
    save->foldedData = *current;
    std::optional<MorvexDocument> changedDocument;
    if (!unchanged) {
        auto document = FrameAssetHandler::externalized(portableDocument(), false);
        if (!document) return failSave(save, document.error());
        document->frameAssets.clear();
        // The canvas still has its own id; the edit must bear the id of the prepared record it is
        // written into.
        document->id = creating->document.id;
        document->title = save->title;
        changedDocument = std::move(*document);
    }
    struct Merged {
        MorvexDocument document;
        bool same = false;
    };
    std::weak_ptr<WorkspaceDocumentController> weak = weak_from_this();
    WorkspaceReplica::runAlone<Merged>(
        m_queue,
        [state = creating->state, server = save->envelope.state, changedDocument = std::move(changedDocument),
         serverDocument = save->serverDocument]() -> Result<Merged> {
            // The edit is applied to the state that was sent, then the server's is merged in.
            // Writing the canvas over the server's state instead could undo what others have
            // changed there.
            auto mine = TRY(mergedState(state, server, changedDocument));
            // Equal bytes mean the server already has everything; any difference is left for the
            // next sync to send.
            auto mineBytes = TRY(sortedDocumentBytes(mine.document));
            auto serverBytes = TRY(sortedDocumentBytes(serverDocument));
            return Merged{std::move(mine.document), mineBytes == serverBytes};
        },
        [weak, save](Result<Merged> merged) {
            auto self = weak.lock();
            if (!self) return;
            if (!merged) return self->failSave(save, merged.error());
            self->saveMerged(save, std::move(merged->document), merged->same);
        });
}

void WorkspaceDocumentController::saveMerged(std::shared_ptr<FirstSave> save, MorvexDocument merged,
                                             bool same) {
    auto& creating = m_impl->creating;
    if (!creating || m_model.documentID() != creating->sourceID) return failSave(save, cancelled());
    // Edits made while the merge ran would be lost under its result: fold them in too.
    auto current = sortedDocumentBytes(m_model.collaborationDocument());
    if (!current) return failSave(save, current.error());
    // Goes round again until the canvas holds still for the length of one merge. The record
    // remains set meanwhile, so no new request is sent.
    if (*current != save->foldedData) return saveHydrated(save);
    // The project settings are stored under the cloud document's place first, and the local form
    // of the merged document is then made with that same place.
    auto place = workspaceSettingsURL(creating->document.id);
    DocumentPortability::remember(m_model.workspace(), place);
    auto local = DocumentPortability::local(merged, place);
    // Revision and state are the server's, not the merged ones, so edits it has not received still
    // count as a difference from this base.
    WorkspaceReference reference{creating->document.id, save->profile.origin, save->envelope.revision,
                                 save->envelope.state};
    m_model.applyWorkspaceDocument(local, reference, !same);

    // Dropped only now that the canvas holds the result: no earlier step clears it on failure, and
    // keeping it longer would tie the next save to a finished record.
    creating.reset();
    setPanel(std::nullopt);
    changed();
    // Held back while edits are still waiting to be sent.
    if (same) runAfterSave();
    setBusy(false);
    // Called last, with the busy flag already down, so the callback may start another operation.
    // The exchange empties `done` first, so it can't run twice.
    if (auto done = std::exchange(save->done, nullptr)) done(true);
}

// The common end of a failed attempt. m_impl->creating is deliberately left alone, which is what
// makes an identical retry possible.
void WorkspaceDocumentController::failSave(std::shared_ptr<FirstSave> save, const Error& error) {
    setError(error.message);
    setBusy(false);
    if (auto done = std::exchange(save->done, nullptr)) done(false);
}

// Fetches the images a document refers to that are not on this computer yet. A call during a
// running download only leaves its document behind for later.
void WorkspaceDocumentController::hydrateInBackground(MorvexDocument document, WorkspaceReference reference,
                                                      std::optional<std::string> sessionKey) {
    auto& impl = *m_impl;
    auto names = FrameAssetHandler::storedNames(document.items);
    // What a server document refers to is on that server: no upload needs
    // to check or send it again.
    m_hub.recordUploadedAssets(reference.origin, names);
    // Stored before the early returns, so a running download finds the newest document when it
    // finishes.
    impl.latestAssetDocument = document;
    auto storage = FrameAssetHandler::storage();
    // A file that can't be checked counts as missing, since the error overload reports false
    // instead of throwing.
    bool complete = std::all_of(names.begin(), names.end(), [&](const std::string& name) {
        std::error_code error;
        return std::filesystem::exists(storage / name, error);
    });
    if (complete) return;
    if (impl.assetHydration) return;

    auto id = Uuid::random();
    auto cancelledFlag = std::make_shared<bool>(false);
    // The id tells this task from a later one, and the flag lets others cancel it while the
    // callback still holds a share.
    impl.assetHydration = Impl::Hydration{id, cancelledFlag};
    std::weak_ptr<WorkspaceDocumentController> weak = weak_from_this();
    auto origin = reference.origin;
    m_hub.hydrateAssets(std::move(document), origin,
                        [weak, reference, sessionKey, id, cancelledFlag](Result<void> done) {
                            auto self = weak.lock();
                            if (!self) return;
                            auto& impl = *self->m_impl;
                            // A cancelled task or one from an earlier session may neither change
                            // the error nor reload the canvas.
                            if (!*cancelledFlag && self->isCurrent(sessionKey)) {
                                if (done) {
                                    self->setAssetError(std::nullopt);
                                    if (auto canvas = self->m_canvas.lock()) canvas->reload();
                                } else {
                                    self->setAssetError(done.error().message);
                                }
                            }
                            // Only the task that still occupies the slot may free it; otherwise a
                            // late answer would clear a newer download's entry.
                            if (!impl.assetHydration || impl.assetHydration->id != id) return;
                            impl.assetHydration.reset();
                            // Failure doesn't stop here: a newer document is still tried below, as
                            // long as the session is the same.
                            if (*cancelledFlag || !self->isCurrent(sessionKey)) return;
                            // If this download was for revision 4 and the document now stands at
                            // 6, the remembered document is hydrated next; if it is still at 4,
                            // the work ends. The slot was freed above, or the nested call would
                            // return at once.
                            const auto& current = self->m_model.workspaceReference();
                            if (!current) return;
                            // Documents that arrived meanwhile were only remembered; the newest gets its
                            // turn.
                            if (current->revision != reference.revision && impl.latestAssetDocument)
                                self->hydrateInBackground(*impl.latestAssetDocument, *current, sessionKey);
                        });
}

} // namespace morvex
