#pragma once

#include "document/CanvasGeometry.h"
#include "document/DocumentReferences.h"
#include "document/MorvexDocument.h"
#include "platform/Error.h"
#include "platform/MainQueue.h"
#include "platform/ObserverList.h"
#include "platform/Uuid.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace morvex {

class CanvasModel;
class WorkspaceCanvas;
class WorkspaceHub;
class WorkspaceLiveSocket;
class WorkspaceLiveTransport;
class WorkspaceReplica;
struct WorkspaceConnectionProfile;
struct WorkspaceEnvelope;

// How one document tab takes part in a team workspace. For a canvas stored
// in a workspace it keeps the tab's model and the server's copy in step:
// local edits go into the collaboration replica and are committed over the
// live connection or HTTP, and the server's answers and the remote updates
// received meanwhile are merged back into the model. Any other canvas leaves
// it idle.
//
// One per tab, always held by a shared_ptr: every wait holds it weakly and
// re-checks the session after it, so a closed tab or a replaced session
// silently drops late results. Main thread only.
class WorkspaceDocumentController : public std::enable_shared_from_this<WorkspaceDocumentController> {
    struct Passkey {};

  public:
    // Which workspace sheet the tab shows.
    enum class Panel { save, open };
    static std::string_view panelText(Panel panel);
    static std::optional<Panel> panelFromText(std::string_view text);

    // One live connection on the document, as the last presence list named it.
    struct Peer {
        // The server's identifier of the connection.
        std::string id;
        std::string name;
        // The person's member id; one person may have several connections.
        Uuid userID;
        std::optional<CanvasPoint> point;
        // Whether that person's canvas has a local project; none when not reported.
        std::optional<bool> projectConnected;
        std::optional<std::string> branch;

        friend bool operator==(const Peer&, const Peer&) = default;
    };

    // One person of the people list.
    struct Person {
        Uuid id;
        std::string name;
        // One label per distinct project state of the person's connections, sorted.
        std::vector<std::string> branches;

        friend bool operator==(const Person&, const Person&) = default;
    };

    // The observable properties; an observer is told which one was assigned
    // (after every assignment, equal or not).
    enum class Published {
        panel,
        busy,
        connected,
        error,
        assetError,
        peers,
        followingUserID,
        locatableUserIDs,
        interactionNotice,
        preparing,
    };
    using Subscription = ObserverList<Published>::Subscription;

    static constexpr std::string_view kDisconnectedMessage =
        "This workspace is disconnected. Join again in Settings, or save a local copy.";
    static constexpr std::string_view kInteractionNoticeSuffix = " is editing this artboard.";
    static constexpr std::string_view kUnnamedTeammate = "A teammate";
    static constexpr std::string_view kEmptyTitleMessage = "Give your canvas a name.";
    static constexpr std::string_view kCanvasChangedMessage =
        "The canvas changed. Your workspace copy was saved separately.";
    static constexpr std::string_view kCancelledMessage = "The operation was cancelled.";
    // The wait from the first change of a burst to its sync cycle.
    static constexpr std::chrono::milliseconds kSyncDelay{50};
    // Updates of this many UTF-8 bytes or more are committed over HTTP.
    static constexpr std::size_t kLiveCommitLimit = 256000;
    static constexpr std::chrono::milliseconds kPresenceInterval{1000};
    static constexpr std::chrono::milliseconds kSettlingPreviewDuration{2000};

    // `canvas` may be empty or go away at any time; `hub` and `model` outlive
    // the controller.
    static std::shared_ptr<WorkspaceDocumentController>
    create(MainQueue& queue, CanvasModel& model, std::weak_ptr<WorkspaceCanvas> canvas, WorkspaceHub& hub);
    WorkspaceDocumentController(Passkey, MainQueue& queue, CanvasModel& model,
                                std::weak_ptr<WorkspaceCanvas> canvas, WorkspaceHub& hub);
    // Cancels the pending tasks and stops the live connection on a later turn.
    ~WorkspaceDocumentController();
    WorkspaceDocumentController(const WorkspaceDocumentController&) = delete;
    WorkspaceDocumentController& operator=(const WorkspaceDocumentController&) = delete;

    [[nodiscard]] Subscription observe(std::function<void(Published)> observer);

    CanvasModel& model() const { return m_model; }
    std::shared_ptr<WorkspaceCanvas> canvas() const { return m_canvas.lock(); }

    // ---- Observable properties
    const std::optional<Panel>& panel() const { return m_panel; }
    // The only property views assign: shows a sheet, or none to dismiss it.
    void setPanel(std::optional<Panel> panel);
    // A sync cycle, a first save or a collaborative undo is running.
    bool busy() const { return m_busy; }
    // The live connection said "ready" and has not been lost since.
    bool connected() const { return m_connected; }
    // The canvas is being opened: the running session's replica is being
    // built from the workspace's state, or its first sync cycle has not ended
    // yet. Both take seconds for a large canvas; it ends when the canvas is
    // in step with the workspace, or with the failure in error().
    bool preparing() const { return m_preparing; }
    // The message of the last failed workspace operation.
    const std::optional<std::string>& error() const { return m_error; }
    // The message of the last failed image download.
    const std::optional<std::string>& assetError() const { return m_assetError; }
    const std::vector<Peer>& peers() const { return m_peers; }
    const std::optional<Uuid>& followingUserID() const { return m_followingUserID; }
    const std::set<Uuid>& locatableUserIDs() const { return m_locatableUserIDs; }
    // "<name> is editing this artboard." while another person holds what the
    // user tried to change.
    const std::optional<std::string>& interactionNotice() const { return m_interactionNotice; }

    // ---- Callbacks, set by the owners
    // Presence changed (peers, remote cursors).
    std::function<void()> onPresenceChange;
    // A remote change altered a design page's source.
    std::function<void()> onRemoteContentChange;
    // One-shot: runs, and is cleared, once everything is on the server.
    std::function<void()> afterSave;

    // Set when the tab stops, never cleared: no new session or cycle starts.
    bool stopped() const { return m_stopped; }
    void setStopped() { m_stopped = true; }

    // ---- Session
    // The entry after every local edit and every change of the document's
    // workspace link: (re)starts or ends the session as the model's
    // reference and the saved connections say, publishes presence and
    // schedules a sync cycle 50 ms after the first change of a burst.
    // Ignored while the controller writes into the model or once stopped.
    void changed();
    // One sync cycle; `done` runs when it has ended, however it ended.
    // Failures end up in error(). A call while a cycle runs only asks for
    // another cycle after it.
    void sync(std::function<void()> done = {});
    // Clears the messages, asks the next cycle for the whole document and
    // runs a cycle at once.
    void retry();
    // Ends the session: live connection, replica, buffered updates,
    // collaborators and their cursors.
    void disconnect();
    // Handles one message of the live connection.
    void received(const nlohmann::json& message);

    // ---- First save and undo
    // Saves the canvas as a new document of the workspace at `profile`;
    // `done` gets true when the canvas is now that workspace's document,
    // false when a save was already running or it failed (then error() says why).
    void saveNew(std::string title, const WorkspaceConnectionProfile& profile,
                 std::function<void(bool)> done = {});
    // Undoes (or redoes) this person's last change of the shared document.
    void undo(bool redo);

    // ---- People and presence
    // The people of a list of connections, grouped by member, sorted by name.
    static std::vector<Person> people(const std::vector<Peer>& peers);
    // Shows another person's place on the canvas.
    void revealPeer(const Uuid& userID);
    // Starts, or stops, following that person's view.
    void toggleFollowing(const Uuid& userID);
    void stopFollowing();
    // Who works on which branch, in words, for the artboard previews.
    std::string recordedBranchContext() const;
    // Reads the Git branch of a working copy off the main thread and hands
    // it back on the main loop (none when it cannot be read). Set by the
    // owner; without it the branch is never reported.
    using BranchReader = std::function<void(const std::string& repositoryRoot,
                                            std::function<void(std::optional<std::string>)>)>;
    BranchReader readBranch;

    // Makes the sockets of a document's live connection. Unset, they are
    // WebSockets to the workspace's "documents/<id>/live"; set it before the
    // first change to carry the connection some other way.
    using LiveSocketFactory =
        std::function<Result<std::unique_ptr<WorkspaceLiveSocket>>(const WorkspaceReference& reference)>;
    LiveSocketFactory makeLiveSocket;

    // ---- Read-only state, for diagnostics and tests
    // Counts the changes that were not ignored.
    std::uint64_t localGeneration() const { return m_localGeneration; }
    // The running session's key; none when no session runs.
    const std::optional<std::string>& activeKey() const { return m_activeKey; }
    // Another sync cycle is wanted when the running one ends.
    bool needsRefresh() const { return m_needsRefresh; }

  private:
    struct Impl;
    struct Cycle;
    struct FirstSave;
    struct UndoRun;

    void publish(Published field) { m_observers.notify(field); }
    void setBusy(bool busy);
    void setConnected(bool connected);
    void setPreparing(bool preparing);
    void setError(std::optional<std::string> error);
    void setAssetError(std::optional<std::string> error);
    void setPeers(std::vector<Peer> peers);
    void setFollowingUserID(std::optional<Uuid> userID);
    void setLocatableUserIDs(std::set<Uuid> userIDs);
    void setInteractionNotice(std::optional<std::string> notice);
    void installCanvasHooks();
    // Takes afterSave out and runs it.
    void runAfterSave();
    // No session is made, running or shown: nothing to disconnect.
    bool isIdle() const;
    // Whether `key` is still the running session's (two absent keys are equal).
    bool isCurrent(const std::optional<std::string>& key) const { return m_activeKey == key; }

    // Sync loop (WorkspaceDocumentControllerSync.cpp)
    MorvexDocument portableDocument() const;
    void scheduleSync();
    void syncUploaded(std::shared_ptr<Cycle> cycle, Result<MorvexDocument> uploaded);
    void syncPrepared(std::shared_ptr<Cycle> cycle);
    void commitOverHttp(std::shared_ptr<Cycle> cycle);
    void fetchSnapshot(std::shared_ptr<Cycle> cycle);
    void mergeAnswer(std::shared_ptr<Cycle> cycle, std::int64_t revision, std::string state);
    void rebaseIfEdited(std::shared_ptr<Cycle> cycle);
    void applyMerged(std::shared_ptr<Cycle> cycle);
    void nothingToDo(std::shared_ptr<Cycle> cycle);
    void failCycle(std::shared_ptr<Cycle> cycle, const Error& error);
    void endCycle(std::shared_ptr<Cycle> cycle);

    // Live session (WorkspaceDocumentControllerLive.cpp)
    void startLive(const WorkspaceReference& reference);
    void connectionChanged(bool connected);
    void heartbeat();
    void receivedReady(const nlohmann::json& message);
    void receivedChanged(const nlohmann::json& message);
    void receivedPresence(const nlohmann::json& message);
    void receivedInteractionDenied(const nlohmann::json& message);
    void receivedActivity(const nlohmann::json& message);
    void receivedCursor(const nlohmann::json& message);

    // First save and hydration (WorkspaceDocumentControllerSave.cpp)
    void saveUploaded(std::shared_ptr<FirstSave> save, Result<MorvexDocument> uploaded);
    void saveSend(std::shared_ptr<FirstSave> save);
    void saveAnswered(std::shared_ptr<FirstSave> save, WorkspaceEnvelope envelope);
    void saveHydrated(std::shared_ptr<FirstSave> save);
    void saveMerged(std::shared_ptr<FirstSave> save, MorvexDocument merged, bool same);
    void failSave(std::shared_ptr<FirstSave> save, const Error& error);
    void hydrateInBackground(MorvexDocument document, WorkspaceReference reference,
                             std::optional<std::string> sessionKey);

    // Undo (WorkspaceDocumentControllerUndo.cpp)
    void undoAnswered(std::shared_ptr<UndoRun> run);
    void failUndo(std::shared_ptr<UndoRun> run, const Error& error);
    void finishUndo(std::shared_ptr<UndoRun> run);

    // Presence (WorkspaceDocumentControllerPresence.cpp)
    void publishActivity(bool force);
    void sendProjectPresence();
    void refreshPresenceGeometry();
    void updateCursors();

    MainQueue& m_queue;
    CanvasModel& m_model;
    std::weak_ptr<WorkspaceCanvas> m_canvas;
    WorkspaceHub& m_hub;
    ObserverList<Published> m_observers;

    std::optional<Panel> m_panel;
    bool m_busy = false;
    bool m_connected = false;
    bool m_preparing = false;
    std::optional<std::string> m_error;
    std::optional<std::string> m_assetError;
    std::vector<Peer> m_peers;
    std::optional<Uuid> m_followingUserID;
    std::set<Uuid> m_locatableUserIDs;
    std::optional<std::string> m_interactionNotice;

    std::optional<std::string> m_activeKey;
    std::uint64_t m_localGeneration = 0;
    bool m_applying = false;
    bool m_stopped = false;
    bool m_needsRefresh = false;

    // The session's replica, transport, buffer, tasks and presence records.
    std::unique_ptr<Impl> m_impl;
};

} // namespace morvex
