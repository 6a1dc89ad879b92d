#pragma once

// The controller's session state, shared by the files that implement its
// operations; only workspace/controller and its tests include this.

#include "document/CanvasGeometry.h"
#include "document/MorvexDocument.h"
#include "platform/MainQueue.h"
#include "platform/ObserverList.h"
#include "platform/Uuid.h"
#include "workspace/client/WorkspaceHub.h"
#include "workspace/controller/WorkspaceCanvas.h"
#include "workspace/controller/WorkspaceDocumentController.h"
#include "workspace/live/WorkspaceLiveTransport.h"
#include "workspace/live/WorkspacePresence.h"
#include "workspace/replica/WorkspaceReplica.h"
#include "workspace/replica/WorkspaceUpdateBuffer.h"

#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>

namespace morvex {

struct WorkspaceDocumentController::Impl {
    // A collaborator's finished move or resize, shown where it ended for a while.
    struct SettlingPreview {
        Uuid id;
        Uuid pageID;
        CanvasRect frame;
        std::chrono::steady_clock::time_point until;
    };

    // The commit sent, or to be sent, and not yet merged. Every attempt of
    // one commit carries the same request id and update, so the server can
    // recognise a repeat.
    struct Pending {
        Uuid id;
        std::string update;
    };

    // The prepared first save, kept across failed attempts so a retry sends
    // the identical request.
    struct Creating {
        Uuid sourceID;
        std::string profileID;
        MorvexDocument document;
        std::string localData;
        std::string state;
    };

    // The one running hydration task. `cancelled` is shared with the task.
    struct Hydration {
        Uuid id;
        std::shared_ptr<bool> cancelled;
    };

    // Session fields.
    std::shared_ptr<WorkspaceReplica> runtime;
    std::shared_ptr<WorkspaceLiveTransport> live;
    WorkspaceUpdateBuffer updates;
    // Identifies the replica being built for the running session, so a
    // replica that arrives after the session changed is dropped.
    std::uint64_t replicaRequest = 0;

    std::map<Uuid, CanvasRect> presenceFrames;
    std::set<Uuid> presenceNodeIDs;
    std::map<std::string, SettlingPreview> settlingPreviews;
    std::map<std::string, WorkspaceRemoteActivity> remoteActivity;
    std::optional<CanvasPoint> cursorPoint;
    std::chrono::steady_clock::time_point cursorMovedAt;
    Timer presenceMaintenance;
    std::optional<Hydration> assetHydration;
    std::optional<MorvexDocument> latestAssetDocument;
    std::optional<WorkspaceActivity> lastActivity;
    Timer scheduled;
    std::optional<Pending> pending;
    std::optional<Creating> creating;
    ObserverList<>::Subscription profileObserver;
};

// Where the machine-local project settings of a workspace document are
// remembered: the document's name in the cloud documents folder, which is
// never written by workspace code.
std::filesystem::path workspaceSettingsURL(const Uuid& documentID);

// Compact JSON with sorted keys: the bytes two documents are compared by.
Result<std::string> sortedDocumentBytes(const MorvexDocument& document);

// The sources of every design page, on every page, in node order.
std::vector<std::string> designPageSources(const std::vector<CanvasNode>& items);

// Whether an update is small enough to be committed over the live connection.
inline bool fitsLiveCommit(std::string_view update) {
    return update.size() < WorkspaceDocumentController::kLiveCommitLimit;
}

// Names compared as people read them: case-insensitive, with numbers inside
// compared by value ("Anna 2" before "Anna 10").
int compareNamesNaturally(std::string_view a, std::string_view b);

} // namespace morvex
