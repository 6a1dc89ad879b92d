// The live session: the connection of a workspace canvas, its heartbeat and
// presence task, and what the controller does with each incoming message.

#include "document/CanvasModel.h"
#include "workspace/controller/WorkspaceCanvas.h"
#include "workspace/controller/WorkspaceDocumentController.h"
#include "workspace/controller/WorkspaceDocumentControllerImpl.h"
#include "workspace/live/WorkspaceLiveMessages.h"
#include "workspace/live/WorkspaceWebSocket.h"

#include <algorithm>

namespace morvex {

namespace {

// Opens the live connection of a workspace canvas and turns each incoming message into controller
// state. startLive builds the transport and binds its callbacks; received then picks a handler by
// message type. Revision news goes to the update buffer and marks the document for refresh, while
// presence, activity and cursor messages update m_peers and remoteActivity, from which
// updateCursors redraws. A connection has to be in m_peers before its activity or cursor is
// accepted, so a presence message must come first. Losing the connection clears the peers, their
// activity and the buffered updates.
WorkspaceLiveTransport::Timing liveTiming() {
    return WorkspaceLiveTransport::Timing{
        .heartbeat = std::chrono::milliseconds(3000),
        .responseTimeout = std::chrono::milliseconds(12000),
        .commitTimeout = std::chrono::milliseconds(10000),
        .presenceInterval = std::chrono::milliseconds(33),
    };
}

bool hasPeer(const std::vector<WorkspaceDocumentController::Peer>& peers, const std::string& connection) {
    return std::any_of(peers.begin(), peers.end(),
                       [&](const WorkspaceDocumentController::Peer& peer) { return peer.id == connection; });
}

} // namespace

void WorkspaceDocumentController::startLive(const WorkspaceReference& reference) {
    auto& hub = m_hub;
    // The request is fetched from the hub when prepare runs, not here. The hub is captured by
    // reference and must outlive the socket factory; origin and id are copied because the
    // reference belongs to the caller.
    auto prepare = [&hub, origin = reference.origin, id = reference.id]() -> Result<WebSocketRequest> {
        auto request = TRY(hub.socket(origin, id));
        return WebSocketRequest{std::move(request.url), std::move(request.headers), request.timeout};
    };
    WorkspaceLiveTransport::SocketFactory factory = workspaceWebSocketFactory(m_queue, prepare);
    // When makeLiveSocket is set it replaces the hub-backed factory entirely, so prepare is then
    // never used.
    if (makeLiveSocket) factory = [make = makeLiveSocket, reference] { return make(reference); };
    auto live = WorkspaceLiveTransport::create(m_queue, liveTiming(), std::move(factory));
    m_impl->live = live;

    // The controller owns the transport and the timer through m_impl, so their callbacks hold it
    // weakly; a strong pointer would form a cycle and keep both alive.
    std::weak_ptr<WorkspaceDocumentController> weak = weak_from_this();
    live->onConnectionChange = [weak](bool connected) {
        if (auto self = weak.lock()) self->connectionChanged(connected);
    };
    live->onMessage = [weak](const nlohmann::json& message) {
        if (auto self = weak.lock()) self->received(message);
    };
    live->onHeartbeat = [weak] {
        if (auto self = weak.lock()) self->heartbeat();
    };
    // Started only after the three callbacks are in place, so no early event goes unheard.
    live->start();

    // No message announces that a collaborator's activity has gone stale or that a settling
    // preview has run out, so this timer re-evaluates both. The unforced publish sends nothing
    // while the activity is unchanged.
    m_impl->presenceMaintenance = m_queue.every(kPresenceInterval, [weak] {
        auto self = weak.lock();
        if (!self) return;
        self->updateCursors();
        self->publishActivity(false);
    });
}

// Coming up only records the state, as receivedReady does the rest. Going down drops everything
// that was learned over the connection.
void WorkspaceDocumentController::connectionChanged(bool connected) {
    setConnected(connected);
    if (connected) return;
    setPeers({});
    m_impl->remoteActivity.clear();
    m_impl->updates.reset();
    stopFollowing();
    // Forgotten so that the first activity after a reconnect is not skipped as equal to the last
    // one sent before the break.
    m_impl->lastActivity.reset();
    // With no peers and no remote activity left, this takes the cursors, outlines and settling
    // previews off the canvas.
    updateCursors();
    if (onPresenceChange) onPresenceChange();
}

void WorkspaceDocumentController::heartbeat() {
    publishActivity(true);
    std::weak_ptr<WorkspaceDocumentController> weak = weak_from_this();
    m_queue.post([weak] {
        if (auto self = weak.lock()) self->sendProjectPresence();
    });
    // Unsaved edits and failed cycles are retried at the heartbeat's pace
    // while the connection is up.
    if (!m_busy && (m_model.isDirty() || m_error || m_assetError)) {
        m_queue.post([weak] {
            if (auto self = weak.lock()) self->sync();
        });
    }
}

// Empty messages, non-objects and types not listed here are ignored without an error.
void WorkspaceDocumentController::received(const nlohmann::json& message) {
    if (!message.is_object() || message.empty()) return;
    auto type = workspaceLiveMessageType(message);
    if (!type) return;
    if (*type == "ready") return receivedReady(message);
    if (*type == "changed") return receivedChanged(message);
    if (*type == "presence") return receivedPresence(message);
    if (*type == "interaction-denied") return receivedInteractionDenied(message);
    if (*type == "activity") return receivedActivity(message);
    if (*type == "cursor") return receivedCursor(message);
}

void WorkspaceDocumentController::receivedReady(const nlohmann::json& message) {
    auto ready = workspaceLiveReady(message);
    // Set even when the message body can't be read: what was missed while disconnected is unknown,
    // so single updates are not enough to catch up.
    m_impl->updates.requiresSnapshot = true;
    if (ready && ready->revision) m_impl->updates.raiseLatestRevision(*ready->revision);
    changed();
    // Forced, because the new connection has not yet been told anything, even if the activity
    // itself is unchanged.
    publishActivity(true);
    auto self = shared_from_this();
    m_queue.post([self] { self->sendProjectPresence(); });
}

void WorkspaceDocumentController::receivedChanged(const nlohmann::json& message) {
    auto changedMessage = workspaceLiveChanged(message);
    if (!changedMessage) return;
    const auto& reference = m_model.workspaceReference();
    if (!reference) return;
    // The document already holds that revision.
    if (reference->revision >= changedMessage->revision) return;
    // With revision 7 in the document, a message for revision 9 is offered together with 7, while
    // one for 7 or lower has already returned above.
    m_impl->updates.offer(changedMessage->revision, changedMessage->baseRevision, changedMessage->update,
                          reference->revision);
    m_needsRefresh = true;
    // During a running operation only the flag is left behind.
    if (!m_busy) changed();
}

void WorkspaceDocumentController::receivedPresence(const nlohmann::json& message) {
    auto presence = workspaceLivePresence(message);
    if (!presence) return;
    // A list naming one connection twice must not fail: the first one's point is kept.
    std::map<std::string, std::optional<CanvasPoint>> points;
    for (const auto& peer : m_peers)
        points.emplace(peer.id, peer.point);
    std::vector<Peer> peers;
    // Presence messages carry no pointer, so the last known point is carried over by connection; a
    // connection not seen before starts without one.
    for (const auto& member : presence->members) {
        auto point = points.find(member.connection);
        peers.push_back(Peer{member.connection, member.name, member.id,
                             point == points.end() ? std::nullopt : point->second, member.projectConnected,
                             member.branch});
    }
    setPeers(std::move(peers));
    // Has to follow setPeers, since hasPeer must look at the new list.
    std::erase_if(m_impl->remoteActivity, [&](const auto& entry) { return !hasPeer(m_peers, entry.first); });
    // Following is tied to a user, not a connection: if someone is connected twice and one
    // connection leaves, following goes on.
    if (m_followingUserID && std::none_of(m_peers.begin(), m_peers.end(), [&](const Peer& peer) {
            return peer.userID == *m_followingUserID;
        }))
        stopFollowing();
    updateCursors();
    if (onPresenceChange) onPresenceChange();
}

void WorkspaceDocumentController::receivedInteractionDenied(const nlohmann::json& message) {
    auto denied = workspaceLiveInteractionDenied(message);
    if (!denied) return;
    if (auto canvas = m_canvas.lock()) canvas->cancelWorkspaceInteraction(denied->id);
    setInteractionNotice(denied->name.value_or(std::string(kUnnamedTeammate)) +
                         std::string(kInteractionNoticeSuffix));
}

void WorkspaceDocumentController::receivedActivity(const nlohmann::json& message) {
    auto activity = workspaceLiveActivity(message);
    if (!activity) return;
    const auto& connection = activity->connection;
    // This computer's own activity is not shown back to it.
    if (m_impl->live && m_impl->live->connectionID() == connection) return;
    if (!hasPeer(m_peers, connection)) return;

    auto& impl = *m_impl;
    auto now = m_queue.now();
    auto previous = impl.remoteActivity.find(connection);
    const auto& incoming = activity->activity;
    // The interaction ended with this message. If the last frame stood at x 120, it stays there as
    // a settling preview instead of jumping back until the document change arrives. A new
    // interaction drops the preview at once; a message without one, following another without one,
    // leaves it running.
    if (previous != impl.remoteActivity.end() && previous->second.activity.interaction &&
        previous->second.activity.interaction->frame && !incoming.interaction) {
        const auto& interaction = *previous->second.activity.interaction;
        const auto& frame = *interaction.frame;
        impl.settlingPreviews[connection] = Impl::SettlingPreview{
            interaction.id, previous->second.activity.pageID,
            CanvasRect{frame.x, frame.y, frame.width, frame.height}, now + kSettlingPreviewDuration};
    } else if (incoming.interaction) {
        impl.settlingPreviews.erase(connection);
    }
    // Overwritten only now, because the block above still reads the previous record.
    impl.remoteActivity[connection] = WorkspaceRemoteActivity{incoming, now};
    updateCursors();
    if (m_followingUserID && activity->memberID == m_followingUserID) revealPeer(*m_followingUserID);
}

void WorkspaceDocumentController::receivedCursor(const nlohmann::json& message) {
    // A light frame names no page, so it only means something on a one-page canvas.
    if (m_model.pages().size() != 1) return;
    auto cursor = workspaceLiveCursor(message);
    if (!cursor) return;
    if (m_impl->live && m_impl->live->connectionID() == cursor->connection) return;
    if (!hasPeer(m_peers, cursor->connection)) return;
    // The light frame is widened to a full activity. It replaces the stored record whole, so an
    // earlier selection or interaction of that connection is gone.
    WorkspaceActivity activity;
    activity.pageID = m_model.pages().front().id;
    activity.point = cursor->point;
    if (!activity.isValid()) return;
    m_impl->remoteActivity[cursor->connection] = WorkspaceRemoteActivity{activity, m_queue.now()};
    updateCursors();
}

} // namespace morvex
