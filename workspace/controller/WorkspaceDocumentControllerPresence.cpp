// Presence: what this computer publishes about its user, how collaborators'
// pointers, outlines and in-progress frames reach the canvas, and following.

#include "document/CanvasModel.h"
#include "workspace/controller/WorkspaceCanvas.h"
#include "workspace/controller/WorkspaceDocumentController.h"
#include "workspace/controller/WorkspaceDocumentControllerImpl.h"
#include "workspace/live/WorkspaceLiveMessages.h"

#include <algorithm>

namespace morvex {

namespace {

// A collaborator's activity counts for this long after it arrived.
constexpr std::chrono::milliseconds kActivityFreshness{8000};
// This computer's pointer is published only while it moved this recently.
constexpr std::chrono::milliseconds kPointerFreshness{5000};

CanvasRect canvasRect(const WorkspaceRect& rect) {
    return CanvasRect{rect.x, rect.y, rect.width, rect.height};
}

WorkspaceRect workspaceRect(const CanvasRect& rect) {
    return WorkspaceRect{rect.x, rect.y, rect.width, rect.height};
}

// A missing project takes precedence over the branch, and an empty branch name counts as not
// reported.
std::string branchLabel(const WorkspaceDocumentController::Peer& peer) {
    if (peer.projectConnected == false) return "No project connected";
    if (peer.branch && !peer.branch->empty()) return *peer.branch;
    return "Branch not reported";
}

} // namespace

// Sends nothing without a transport, a connection and a canvas. `force` skips only the comparison
// with the last activity, not these conditions.
void WorkspaceDocumentController::publishActivity(bool force) {
    auto& impl = *m_impl;
    auto live = impl.live;
    auto canvas = m_canvas.lock();
    if (!live || !m_connected || !canvas) return;

    bool active = canvas->isWindowActive() && canvas->isDocumentPresented();
    std::optional<WorkspacePoint> pointer;
    // The pointer needs all of this at once: an active, presented window, the pointer inside the
    // canvas and a recent move. A pointer left lying still for 5000 ms is withdrawn on the next
    // publish.
    if (active && impl.cursorPoint && canvas->isPointerInside() &&
        m_queue.now() - impl.cursorMovedAt < kPointerFreshness)
        pointer = WorkspacePoint{impl.cursorPoint->x, impl.cursorPoint->y};

    WorkspaceActivity activity;
    activity.pageID = m_model.selectedPageID();
    // An inactive window still reports its page, viewport and followed user, but no selection or
    // interaction.
    if (active) {
        auto selected = canvas->selectedNodeIDs();
        std::vector<std::pair<std::string, Uuid>> byText;
        for (const auto& id : selected)
            byText.emplace_back(id.toString(), id);
        // Sorted so that the same selection yields an equal activity whatever order the canvas
        // lists it in; otherwise the comparison below would see changes that aren't there. It also
        // makes the cut at maximumSelection pick the same nodes each time.
        std::sort(byText.begin(), byText.end());
        for (std::size_t index = 0; index < byText.size() && index < WorkspaceActivity::maximumSelection;
             ++index)
            activity.selection.push_back(byText[index].second);
        activity.interaction = canvas->workspaceEditingInteraction();
    }
    activity.point = pointer;
    activity.viewport = workspaceRect(canvas->visibleCanvasRect());
    activity.followingUserID = m_followingUserID;

    if (!force && impl.lastActivity == activity) return;
    impl.lastActivity = activity;
    // Without commit support only the pointer can be told, as a light cursor message, and a
    // missing pointer sends nothing at all.
    if (live->supportsCommits())
        live->publishActivity(activity);
    else if (pointer)
        live->publishPresence(workspaceCursorMessage(*pointer));
}

void WorkspaceDocumentController::sendProjectPresence() {
    auto rootOf = [](const CanvasModel& model) {
        return model.workspace() ? model.workspace()->repositoryRoot : std::string();
    };
    auto path = rootOf(m_model);
    std::weak_ptr<WorkspaceDocumentController> weak = weak_from_this();
    // Run directly or as the answer of readBranch. Controller, transport and project root are
    // checked at that moment, since each may have changed after the question was asked.
    auto send = [weak, path, rootOf](std::optional<std::string> branch) {
        auto self = weak.lock();
        if (!self || !self->m_impl->live) return;
        // The project changed while the branch was read: that answer is old.
        if (rootOf(self->m_model) != path) return;
        self->m_impl->live->sendProject(!path.empty(), branch);
    };
    // Without a project, or without a way to read its branch, the presence goes out at once with
    // no branch.
    if (path.empty() || !readBranch) return send(std::nullopt);
    readBranch(path, send);
}

// Caches the frames and node ids that updateCursors draws from. Needs calling when the model's
// items or frames change, or outlines stay at their old places.
void WorkspaceDocumentController::refreshPresenceGeometry() {
    m_impl->presenceFrames = m_model.resolvedFrames();
    m_impl->presenceNodeIDs.clear();
    for (const auto& item : m_model.selectedItems())
        m_impl->presenceNodeIDs.insert(item.id);
    updateCursors();
}

// Rebuilds all collaborator marks from m_peers and remoteActivity, then hands them to the canvas.
// Run on new messages, on geometry changes and by the presence timer, it has to give the same
// result when nothing changed.
void WorkspaceDocumentController::updateCursors() {
    auto canvas = m_canvas.lock();
    if (!canvas) return;
    auto& impl = *m_impl;
    auto now = m_queue.now();
    std::optional<std::string> ownConnection = impl.live ? impl.live->connectionID() : std::nullopt;
    auto fresh = [&](const WorkspaceRemoteActivity& record) {
        return now - record.receivedAt < kActivityFreshness;
    };

    std::map<Uuid, CanvasRect> previews;
    std::map<Uuid, std::string> editOwners;
    std::vector<WorkspaceCursor> cursors;
    std::vector<WorkspaceSelection> selections;
    for (const auto& peer : m_peers) {
        if (ownConnection && peer.id == *ownConnection) continue;
        auto found = impl.remoteActivity.find(peer.id);
        if (found == impl.remoteActivity.end()) continue;
        const auto& activity = found->second.activity;
        // Only activity on the page shown here counts, and only while it is fresh: at 7999 ms it
        // is still drawn, at 8000 ms no longer.
        if (activity.pageID != m_model.selectedPageID() || !fresh(found->second)) continue;
        auto colorID = peer.userID.toString();
        if (activity.interaction) {
            // If two peers report the same node, the later one in m_peers is named as its owner
            // and supplies the preview frame.
            editOwners[activity.interaction->id] = peer.name;
            if (activity.interaction->frame)
                previews[activity.interaction->id] = canvasRect(*activity.interaction->frame);
        }
        if (activity.point)
            cursors.push_back(WorkspaceCursor{peer.id, peer.name,
                                              CanvasPoint{activity.point->x, activity.point->y}, colorID});
        // The edited node comes first and is not repeated if it is also selected, so each node
        // gets one outline per peer.
        std::vector<Uuid> candidates;
        if (activity.interaction) candidates.push_back(activity.interaction->id);
        for (const auto& id : activity.selection)
            if (std::find(candidates.begin(), candidates.end(), id) == candidates.end())
                candidates.push_back(id);
        for (const auto& id : candidates) {
            auto frame = impl.presenceFrames.find(id);
            // Nodes the local caches don't hold, such as one that has not arrived yet, get no
            // outline.
            if (!impl.presenceNodeIDs.contains(id) || frame == impl.presenceFrames.end()) continue;
            bool editing = activity.interaction && activity.interaction->id == id;
            // The outline follows the frame being dragged, not the one in the document, which is
            // older until the change is committed.
            auto rect = editing && activity.interaction->frame ? canvasRect(*activity.interaction->frame)
                                                               : frame->second;
            // Peer and node ids together keep the outlines apart when several people select the
            // same node.
            selections.push_back(
                WorkspaceSelection{peer.id + id.toString(), peer.name, colorID, rect, editing});
        }
    }

    // A settling preview ends when its time is up, when its connection has no activity record any
    // more, or when the document itself holds the very same frame.
    std::erase_if(impl.settlingPreviews, [&](const auto& entry) {
        const auto& preview = entry.second;
        if (preview.until <= now || !impl.remoteActivity.contains(entry.first)) return true;
        auto frame = impl.presenceFrames.find(preview.id);
        // The finished change has arrived.
        return frame != impl.presenceFrames.end() && frame->second == preview.frame;
    });
    // A running interaction wins: a settling preview fills in only where no live frame was
    // collected above.
    for (const auto& [connection, preview] : impl.settlingPreviews)
        if (preview.pageID == m_model.selectedPageID() && !previews.contains(preview.id))
            previews[preview.id] = preview.frame;

    // The page doesn't matter here, unlike for the cursors: someone working on another page can
    // still be found and followed.
    std::set<Uuid> locatable;
    for (const auto& peer : m_peers) {
        auto found = impl.remoteActivity.find(peer.id);
        if (found != impl.remoteActivity.end() && fresh(found->second)) locatable.insert(peer.userID);
    }
    if (locatable != m_locatableUserIDs) setLocatableUserIDs(std::move(locatable));
    // Has to come after the set is updated. A followed user whose activity went stale can't be
    // tracked any longer.
    if (m_followingUserID && !m_locatableUserIDs.contains(*m_followingUserID)) stopFollowing();

    canvas->setWorkspaceEditOwners(std::move(editOwners));
    canvas->applyWorkspacePreviews(previews);
    // Compared before the list is moved into the canvas; the redraw is skipped when nothing
    // differs, which matters because the timer calls this repeatedly.
    bool cursorsChanged = cursors != canvas->workspaceCursors();
    canvas->setWorkspaceCursors(std::move(cursors));
    if (cursorsChanged) canvas->updateWorkspaceCursors(true);
    bool selectionsChanged = selections != canvas->workspaceSelections();
    canvas->setWorkspaceSelections(std::move(selections));
    if (selectionsChanged) canvas->updateWorkspaceCursors(true);
}

// Shows where a user is working. Without following it goes to that user once; while following it
// walks along the chain of who follows whom and shows the person at its end.
void WorkspaceDocumentController::revealPeer(const Uuid& userID) {
    auto canvas = m_canvas.lock();
    if (!canvas || !canvas->isDocumentPresented()) return;
    auto& impl = *m_impl;
    // The users already met on the chain. While following, this user's own member id is entered
    // first, so a chain leading back here is recognised: if this user follows Ana and Ana follows
    // this user, nobody leads, and following stops.
    std::set<Uuid> visited;
    if (m_followingUserID) {
        if (const auto& reference = m_model.workspaceReference()) {
            const auto& connections = m_hub.connections();
            auto own = std::find_if(
                connections.begin(), connections.end(),
                [&](const WorkspaceConnectionProfile& entry) { return entry.origin == reference->origin; });
            if (own != connections.end()) visited.insert(own->member.id);
        }
    }
    auto target = userID;
    if (!visited.insert(target).second) return stopFollowing();
    auto now = m_queue.now();
    const WorkspaceRemoteActivity* record = nullptr;
    while (true) {
        record = nullptr;
        // A user may be connected more than once; the connection heard from last decides.
        for (const auto& peer : m_peers) {
            if (peer.userID != target) continue;
            auto found = impl.remoteActivity.find(peer.id);
            if (found == impl.remoteActivity.end()) continue;
            if (!record || found->second.receivedAt > record->receivedAt) record = &found->second;
        }
        // Nothing fresh to show, so the view stays put, but following is not ended here.
        if (!record || now - record->receivedAt >= kActivityFreshness) return;
        if (!m_followingUserID || !record->activity.followingUserID) break;
        // The target follows someone too: show whom the chain ends at.
        target = *record->activity.followingUserID;
        if (!visited.insert(target).second) return stopFollowing();
    }
    // Copied because the record points into remoteActivity, and the calls below should not depend
    // on that entry staying as it is.
    auto activity = record->activity;
    m_model.selectPage(activity.pageID);
    auto point = activity.point.value_or(WorkspacePoint{});
    std::optional<CanvasRect> viewport;
    if (activity.viewport) viewport = canvasRect(*activity.viewport);
    canvas->revealWorkspacePeer(CanvasPoint{point.x, point.y}, viewport, m_followingUserID.has_value());
}

// Choosing the followed user again ends following; choosing another switches over. Users without
// fresh activity are ignored.
void WorkspaceDocumentController::toggleFollowing(const Uuid& userID) {
    if (!m_locatableUserIDs.contains(userID)) return;
    setFollowingUserID(m_followingUserID == userID ? std::nullopt : std::optional<Uuid>(userID));
    if (m_followingUserID)
        revealPeer(userID);
    else if (auto canvas = m_canvas.lock())
        canvas->stopWorkspaceFollowing();
    // The followed user is part of the published activity, so others learn of the change now
    // instead of at the next timer tick.
    publishActivity(false);
}

void WorkspaceDocumentController::stopFollowing() {
    setFollowingUserID(std::nullopt);
    if (auto canvas = m_canvas.lock()) canvas->stopWorkspaceFollowing();
    publishActivity(false);
}

std::string WorkspaceDocumentController::recordedBranchContext() const {
    std::vector<std::string> lines;
    for (const auto& peer : m_peers)
        lines.push_back(peer.name + " \u00B7 " + branchLabel(peer));
    // Sorting puts equal lines side by side, which unique needs. Someone connected twice on the
    // same branch is listed once, on two branches twice.
    std::sort(lines.begin(), lines.end());
    lines.erase(std::unique(lines.begin(), lines.end()), lines.end());
    if (lines.empty()) return "No users or branches recorded for this file.";
    std::string text = "Recorded for this file:\n";
    for (std::size_t index = 0; index < lines.size(); ++index) {
        if (index > 0) text += '\n';
        text += lines[index];
    }
    return text;
}

} // namespace morvex
