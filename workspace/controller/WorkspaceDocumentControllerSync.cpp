// The sync loop: the change entry, the debounce and one cycle that commits
// the canvas and merges the server's answer and the buffered remote updates.

#include "document/CanvasModel.h"
#include "document/DocumentPortability.h"
#include "document/FrameAssets.h"
#include "workspace/controller/WorkspaceCanvas.h"
#include "workspace/controller/WorkspaceDocumentController.h"
#include "workspace/controller/WorkspaceDocumentControllerImpl.h"

#include <algorithm>

namespace morvex {

// What one cycle keeps across its waits.
struct WorkspaceDocumentController::Cycle {
    WorkspaceReference reference;
    std::optional<std::string> key;
    // The session's replica when the cycle started; kept even if the session ends.
    std::shared_ptr<WorkspaceReplica> runtime;
    std::function<void()> done;

    std::uint64_t firstMark = 0;
    WorkspaceReplicaPrepared prepared;
    Uuid commitID;
    std::string commitUpdate;

    std::int64_t revision = 0;
    std::string state;
    MorvexDocument latest;
    std::uint64_t mergeMark = 0;
    WorkspaceReplicaMerged merged;
};

namespace {

// The canvas as the replica and the server see it: images moved into the
// local asset store and referred to, never carried inside.
Result<MorvexDocument> outgoing(const MorvexDocument& portable) {
    auto document = TRY(FrameAssetHandler::externalized(portable, false));
    document.frameAssets.clear();
    return document;
}

} // namespace

void WorkspaceDocumentController::changed() {
    if (m_applying || m_stopped) return;
    ++m_localGeneration;
    // Every change of a file or cloud document passes here: with no session
    // to end and nobody on the canvas, there is nothing to place or redraw.
    if (!m_model.workspaceReference() && isIdle()) return;
    refreshPresenceGeometry();

    auto reference = m_model.workspaceReference();
    if (!reference) {
        disconnect();
        return;
    }
    const auto& connections = m_hub.connections();
    auto profile =
        std::find_if(connections.begin(), connections.end(), [&](const WorkspaceConnectionProfile& entry) {
            return entry.origin == reference->origin;
        });
    if (profile == connections.end()) {
        disconnect();
        setError(std::string(kDisconnectedMessage));
        return;
    }

    auto key = reference->origin + reference->id.toString() + profile->member.id.toString();
    if (m_activeKey != key) {
        disconnect();
        m_activeKey = key;
        // The replica's script contexts are built off the main thread; the
        // session's live connection starts once it is there. Until the first
        // cycle has merged the workspace's state, the tab says it is working.
        setPreparing(true);
        auto request = ++m_impl->replicaRequest;
        std::weak_ptr<WorkspaceDocumentController> weak = weak_from_this();
        WorkspaceReplica::create(
            m_queue, reference->state,
            [weak, request, key, reference = *reference](Result<std::unique_ptr<WorkspaceReplica>> replica) {
                auto self = weak.lock();
                if (!self || self->m_impl->replicaRequest != request || self->m_activeKey != key) return;
                if (!replica) {
                    self->m_activeKey.reset();
                    self->setError(replica.error().message);
                    self->setPreparing(false);
                    return;
                }
                self->m_impl->runtime = std::move(*replica);
                self->startLive(reference);
                // Changes that arrived while the replica was built wait for a cycle.
                self->scheduleSync();
            });
    }

    if (auto canvas = m_canvas.lock(); canvas && canvas->workspaceInteraction())
        setInteractionNotice(std::nullopt);
    publishActivity(false);
    scheduleSync();
}

void WorkspaceDocumentController::scheduleSync() {
    // A cycle starts 50 ms after the first change of a burst: the waiting
    // task is never restarted, so a steady stream of edits still syncs.
    if (m_impl->scheduled.isActive()) return;
    std::weak_ptr<WorkspaceDocumentController> weak = weak_from_this();
    m_impl->scheduled = m_queue.postAfter(kSyncDelay, [weak] {
        auto self = weak.lock();
        if (!self) return;
        self->m_impl->scheduled = Timer();
        self->sync();
    });
}

MorvexDocument WorkspaceDocumentController::portableDocument() const {
    auto document = m_model.collaborationDocument();
    auto place = workspaceSettingsURL(document.id);
    document = DocumentPortability::shared(std::move(document), place);
    // A folder on this machine means nothing to the other people.
    if (document.workspace) document.workspace->repositoryRoot.clear();
    if (const auto& reference = m_model.workspaceReference()) document.id = reference->id;
    return document;
}

void WorkspaceDocumentController::sync(std::function<void()> done) {
    auto finish = [&done] {
        if (done) done();
    };
    if (m_stopped) return finish();
    const auto& reference = m_model.workspaceReference();
    if (!reference) return finish();
    if (!m_impl->runtime) return finish();
    if (m_busy) {
        m_needsRefresh = true;
        return finish();
    }
    setBusy(true);
    m_needsRefresh = false;

    auto cycle = std::make_shared<Cycle>();
    cycle->reference = *reference;
    cycle->key = m_activeKey;
    cycle->runtime = m_impl->runtime;
    cycle->done = std::move(done);

    std::weak_ptr<WorkspaceDocumentController> weak = weak_from_this();
    m_hub.uploadAssets(portableDocument(), cycle->reference.origin,
                       [weak, cycle](Result<MorvexDocument> uploaded) {
                           if (auto self = weak.lock()) self->syncUploaded(cycle, std::move(uploaded));
                       });
}

void WorkspaceDocumentController::syncUploaded(std::shared_ptr<Cycle> cycle,
                                               Result<MorvexDocument> uploaded) {
    if (!isCurrent(cycle->key)) return endCycle(cycle);
    if (!uploaded) return failCycle(cycle, uploaded.error());
    cycle->firstMark = m_localGeneration;
    std::weak_ptr<WorkspaceDocumentController> weak = weak_from_this();
    cycle->runtime->prepare(std::move(*uploaded), cycle->reference.state,
                            [weak, cycle](Result<WorkspaceReplicaPrepared> prepared) {
                                auto self = weak.lock();
                                if (!self) return;
                                if (!self->isCurrent(cycle->key)) return self->endCycle(cycle);
                                if (!prepared) return self->failCycle(cycle, prepared.error());
                                cycle->prepared = std::move(*prepared);
                                self->syncPrepared(cycle);
                            });
}

void WorkspaceDocumentController::syncPrepared(std::shared_ptr<Cycle> cycle) {
    auto& impl = *m_impl;
    const auto& updates = impl.updates;
    if (!impl.pending && !cycle->prepared.dirty && !updates.requiresSnapshot && updates.entries.empty())
        return nothingToDo(cycle);

    if (impl.pending || cycle->prepared.dirty) {
        // A commit that failed goes again exactly as it was, so the server
        // can tell a repeat from a new change; newer edits follow next cycle.
        if (!impl.pending) impl.pending = Impl::Pending{Uuid::random(), cycle->prepared.local.update};
        cycle->commitID = impl.pending->id;
        cycle->commitUpdate = impl.pending->update;

        auto live = impl.live;
        if (live && live->supportsCommits() && fitsLiveCommit(cycle->commitUpdate)) {
            std::weak_ptr<WorkspaceDocumentController> weak = weak_from_this();
            live->commit(cycle->reference.id, cycle->commitUpdate, cycle->commitID.toString(),
                         cycle->prepared.acknowledged.vector,
                         [weak, cycle](Result<WorkspaceEnvelope> answer) {
                             auto self = weak.lock();
                             if (!self) return;
                             if (!self->isCurrent(cycle->key)) return self->endCycle(cycle);
                             // The live failure is never shown: HTTP decides.
                             if (!answer) return self->commitOverHttp(cycle);
                             self->mergeAnswer(cycle, answer->revision, std::move(answer->state));
                         });
            return;
        }
        return commitOverHttp(cycle);
    }

    if (updates.requiresSnapshot || updates.entries.empty()) return fetchSnapshot(cycle);
    const auto& newest = updates.entries.back();
    mergeAnswer(cycle, newest.revision, newest.update);
}

void WorkspaceDocumentController::commitOverHttp(std::shared_ptr<Cycle> cycle) {
    nlohmann::json body = {
        {"update", cycle->commitUpdate},
        {"requestID", cycle->commitID.toString()},
        {"responseVector", cycle->prepared.acknowledged.vector},
    };
    std::weak_ptr<WorkspaceDocumentController> weak = weak_from_this();
    m_hub.request<WorkspaceEnvelope>(cycle->reference.origin, "documents/" + cycle->reference.id.toString(),
                                     "PUT", std::move(body), true, {},
                                     [weak, cycle](Result<WorkspaceEnvelope> answer) {
                                         auto self = weak.lock();
                                         if (!self) return;
                                         if (!self->isCurrent(cycle->key)) return self->endCycle(cycle);
                                         if (!answer) return self->failCycle(cycle, answer.error());
                                         self->mergeAnswer(cycle, answer->revision, std::move(answer->state));
                                     });
}

void WorkspaceDocumentController::fetchSnapshot(std::shared_ptr<Cycle> cycle) {
    std::weak_ptr<WorkspaceDocumentController> weak = weak_from_this();
    m_hub.document(cycle->reference.origin, cycle->reference.id, cycle->prepared.acknowledged.vector,
                   [weak, cycle](Result<WorkspaceEnvelope> answer) {
                       auto self = weak.lock();
                       if (!self) return;
                       if (!self->isCurrent(cycle->key)) return self->endCycle(cycle);
                       if (!answer) return self->failCycle(cycle, answer.error());
                       self->mergeAnswer(cycle, answer->revision, std::move(answer->state));
                   });
}

void WorkspaceDocumentController::mergeAnswer(std::shared_ptr<Cycle> cycle, std::int64_t revision,
                                              std::string state) {
    cycle->revision = revision;
    cycle->state = std::move(state);
    // The buffered updates up to the answer's revision, then the answer;
    // merging something the replica already holds changes nothing.
    std::vector<std::string> states;
    for (const auto& entry : m_impl->updates.entries)
        if (entry.revision <= revision) states.push_back(entry.update);
    states.push_back(cycle->state);

    auto latest = outgoing(portableDocument());
    if (!latest) return failCycle(cycle, latest.error());
    cycle->latest = *latest;
    cycle->mergeMark = m_localGeneration;
    std::weak_ptr<WorkspaceDocumentController> weak = weak_from_this();
    cycle->runtime->merge(std::move(states), std::move(*latest),
                          [weak, cycle](Result<WorkspaceReplicaMerged> merged) {
                              auto self = weak.lock();
                              if (!self) return;
                              if (!self->isCurrent(cycle->key)) return self->endCycle(cycle);
                              if (!merged) return self->failCycle(cycle, merged.error());
                              cycle->merged = std::move(*merged);
                              self->rebaseIfEdited(cycle);
                          });
}

void WorkspaceDocumentController::rebaseIfEdited(std::shared_ptr<Cycle> cycle) {
    // Edits made while the replica worked are written on top of its result
    // until an iteration passes without one.
    if (m_localGeneration == cycle->mergeMark) return applyMerged(cycle);
    auto current = outgoing(portableDocument());
    if (!current) return failCycle(cycle, current.error());
    auto mark = m_localGeneration;
    auto before = cycle->latest;
    std::weak_ptr<WorkspaceDocumentController> weak = weak_from_this();
    cycle->runtime->rebase(std::move(before), *current,
                           [weak, cycle, current = *current, mark](Result<WorkspaceReplicaMerged> merged) {
                               auto self = weak.lock();
                               if (!self) return;
                               if (!self->isCurrent(cycle->key)) return self->endCycle(cycle);
                               if (!merged) return self->failCycle(cycle, merged.error());
                               cycle->merged = std::move(*merged);
                               cycle->latest = current;
                               cycle->mergeMark = mark;
                               self->rebaseIfEdited(cycle);
                           });
}

void WorkspaceDocumentController::applyMerged(std::shared_ptr<Cycle> cycle) {
    auto& impl = *m_impl;
    impl.updates.acknowledge(cycle->revision);
    impl.pending.reset();
    m_applying = true;

    const auto& merged = cycle->merged;
    WorkspaceReference reference{cycle->reference.id, cycle->reference.origin, cycle->revision,
                                 merged.server.state};
    auto place = workspaceSettingsURL(cycle->reference.id);
    auto current = m_model.collaborationDocument();
    DocumentPortability::remember(current.workspace, place);
    auto incoming = DocumentPortability::local(merged.local.document, place);
    // The tab keeps its own document identity.
    incoming.id = m_model.documentID();

    auto currentBytes = sortedDocumentBytes(current);
    if (!currentBytes) return failCycle(cycle, currentBytes.error());
    auto incomingBytes = sortedDocumentBytes(incoming);
    if (!incomingBytes) return failCycle(cycle, incomingBytes.error());

    if (*currentBytes == *incomingBytes) {
        m_model.completeWorkspaceSync(reference, merged.dirty);
    } else {
        auto sourcesBefore = designPageSources(m_model.allItems());
        m_model.applyWorkspaceDocument(incoming, reference, merged.dirty);
        if (designPageSources(incoming.items) != sourcesBefore && onRemoteContentChange)
            onRemoteContentChange();
    }
    m_applying = false;
    refreshPresenceGeometry();
    setError(std::nullopt);

    if (merged.dirty) {
        m_needsRefresh = true;
        hydrateInBackground(merged.server.document, reference, cycle->key);
    } else {
        m_needsRefresh = !impl.updates.entries.empty() || impl.updates.requiresSnapshot;
        hydrateInBackground(merged.server.document, reference, cycle->key);
        runAfterSave();
    }
    endCycle(cycle);
}

void WorkspaceDocumentController::nothingToDo(std::shared_ptr<Cycle> cycle) {
    if (m_localGeneration == cycle->firstMark)
        runAfterSave();
    else
        m_needsRefresh = true;
    if (m_impl->latestAssetDocument)
        hydrateInBackground(*m_impl->latestAssetDocument, cycle->reference, cycle->key);
    endCycle(cycle);
}

void WorkspaceDocumentController::failCycle(std::shared_ptr<Cycle> cycle, const Error& error) {
    if (isCurrent(cycle->key)) {
        m_applying = false;
        setError(error.message);
    }
    endCycle(cycle);
}

void WorkspaceDocumentController::endCycle(std::shared_ptr<Cycle> cycle) {
    // The session's first cycle, however it ended, finishes opening the
    // canvas; a cycle of an earlier session says nothing about this one.
    if (m_preparing && isCurrent(cycle->key)) setPreparing(false);
    setBusy(false);
    if (m_needsRefresh) changed();
    if (auto done = std::exchange(cycle->done, nullptr)) done();
}

} // namespace morvex
