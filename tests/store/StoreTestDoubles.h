/*
 * Stands in for what a store test would otherwise need for real, such as preview servers, a
 * canvas, an agent session and workspace documents, and notes what the store asks of them. Calls
 * append to vectors or raise counters, which a test reads afterwards. Public fields such as
 * selection or takesLayerMoves set what the canvas double answers. That double also calls the
 * selection hook during the call, so store code can run again before select returns. The agent and
 * documents doubles write to logs passed in by reference, so a test can read those without holding
 * the double itself.
 */
#pragma once

#include "store/AgentConversationClient.h"
#include "store/CanvasViewClient.h"
#include "store/InspectorDraftSession.h"
#include "store/WorkspaceDocumentsClient.h"
#include "storybook/PreviewServerRegistry.h"
#include "tests/support/RecordingDesignPageWriter.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace morvex::test {

// The part of the server registry the store reaches through its project
// service: the servers the person stopped, and resuming one of them.
class PausingRegistry final : public PreviewServerRegistry {
  public:
    // A test fills this in directly; paused returns a copy, so a set handed out earlier does not
    // shrink when resume erases from this one.
    std::set<std::string> pausedAddresses;

    std::optional<PreviewServerRecord> acquire(const WorkspaceConnection&, const std::filesystem::path&,
                                               const Uuid&) override {
        // Together with the failure from registerServer and the false from isRunning, this leaves
        // every request for a server empty-handed; the paused set is the one thing that changes.
        return std::nullopt;
    }
    Result<Uuid> registerServer(const ProcessIdentity&, const WorkspaceConnection&,
                                const std::filesystem::path&, const std::filesystem::path&,
                                const Uuid&) override {
        return fail("no servers here");
    }
    void release(const Uuid&, const Uuid&, bool) override {}
    bool isRunning(const Uuid&) const override { return false; }
    bool containsRecord(const Uuid&) const override { return false; }
    std::optional<PreviewServerRecord> record(const Uuid&) const override { return std::nullopt; }
    std::set<std::string> paused() const override { return pausedAddresses; }
    // Erasing by key makes resuming an unknown address, or the same one twice, a no-op.
    void resume(const std::string& address) override { pausedAddresses.erase(address); }
};

// A canvas view that records what the store asks of it and, like the real
// view, reports selection changes through its hook before returning.
class RecordingCanvasView : public CanvasViewClient {
  public:
    struct Reveal {
        std::vector<Uuid> ids;
        double left = 0;
        double right = 0;
    };
    struct Command {
        Uuid itemID;
        std::string action;
        StringMap values;
    };
    struct DesignRestore {
        Uuid itemID;
        DesignHistoryState state;
    };
    struct LiveReload {
        // No value and an empty set are stored as different things, so a test can tell a reload
        // sent without a filter from one sent with an empty filter.
        std::optional<std::set<std::string>> storyIDs;
        std::optional<std::set<Uuid>> itemIDs;
    };
    struct LayerMove {
        std::string layerID;
        Uuid source;
        Uuid target;
        // Equality lets a test compare the recorded moves with an expected list in one step.
        friend bool operator==(const LayerMove&, const LayerMove&) = default;
    };

    // Written by select and setCanvasSelection and read back through selectedNodeIDs; a test may
    // also set it directly, which calls no hook.
    std::set<Uuid> selection;
    ViewportInsets insets;
    std::optional<CanvasPoint> center;
    ApplicationActivity activity = ApplicationActivity::active;
    bool shownInVisibleWindow = true;
    int commentsPanelLayouts = 0;
    int thumbnailReconciles = 0;
    int reloads = 0;
    int noticeRefreshes = 0;
    std::vector<std::pair<std::optional<Uuid>, bool>> selects;
    std::vector<std::set<Uuid>> canvasSelections;
    std::vector<std::string> editorTools;
    std::vector<Reveal> reveals;
    std::vector<Command> commands;
    std::vector<DesignRestore> designRestores;
    std::vector<LiveReload> liveReloads;
    std::vector<Uuid> previewRetries;
    // The pending flag comes first and the item second, in the order setDesignPagePending receives
    // them.
    std::vector<std::pair<bool, Uuid>> pendingMarks;
    std::vector<Uuid> snapshotClears;
    std::vector<LayerMove> layerMoves;
    std::vector<Uuid> frameSelections;
    // What moveLayerFromSidebar answers.
    bool takesLayerMoves = true;
    std::vector<std::pair<std::optional<Uuid>, std::optional<std::string>>> sidebarHovers;
    struct Capture {
        Uuid itemID;
        std::function<void(Result<std::string>)> done;
    };
    // Story captures asked for; a test answers them.
    std::vector<Capture> captures;

    std::set<Uuid> selectedNodeIDs() const override { return selection; }
    ViewportInsets viewportInsets() const override { return insets; }
    // Overwrites the earlier insets without a record, so a test sees the last value set.
    void setViewportInsets(ViewportInsets value) override { insets = value; }
    void updateCommentsPanelFrame() override { ++commentsPanelLayouts; }
    ApplicationActivity applicationActivity() const override { return activity; }
    bool isShownInVisibleWindow() const override { return shownInVisibleWindow; }

    void select(const std::optional<Uuid>& id, bool focusCanvas) override {
        selects.emplace_back(id, focusCanvas);
        // The selection changes before the hook runs, because code called from the hook may ask
        // for selectedNodeIDs and must see the new state. No id empties the set. Selecting the
        // same id again is still recorded and reported.
        selection = id ? std::set<Uuid>{*id} : std::set<Uuid>{};
        if (hooks.onSelectionChange) hooks.onSelectionChange(id);
    }
    void setCanvasSelection(const std::set<Uuid>& ids) override {
        canvasSelections.push_back(ids);
        selection = ids;
        // The hook takes one id, so a set is reported by its first in set order: with ids A < B <
        // C the hook gets A, whatever order they were inserted in, and an empty set gives no
        // value. The full set stays readable through selectedNodeIDs.
        if (hooks.onSelectionChange)
            hooks.onSelectionChange(ids.empty() ? std::nullopt : std::optional<Uuid>(*ids.begin()));
    }
    // The view is copied into an owned string, since the characters it points at need not outlive
    // the call.
    void acceptEditorTool(std::string_view tool) override { editorTools.emplace_back(tool); }
    void selectFrame(const Uuid& id) override {
        frameSelections.push_back(id);
        // Going through select also sets the selection and fires the hook, so one call leaves an
        // entry in frameSelections and another in selects, with focus true.
        select(id, true);
    }
    void hoverLayerFromSidebar(const std::optional<Uuid>& itemID,
                               const std::optional<std::string>& layerID) override {
        sidebarHovers.emplace_back(itemID, layerID);
    }
    bool moveLayerFromSidebar(const std::string& layerID, const Uuid& source, const Uuid& target) override {
        // The move is recorded before the answer is given, so a refused move, with takesLayerMoves
        // false, still shows up in layerMoves.
        layerMoves.push_back({layerID, source, target});
        return takesLayerMoves;
    }
    std::optional<CanvasPoint> visibleCenter() const override { return center; }
    void revealItems(const std::vector<Uuid>& ids, double left, double right) override {
        reveals.push_back({ids, left, right});
    }
    void reload() override { ++reloads; }
    void refreshPreviewNotices() override { ++noticeRefreshes; }
    void scheduleThumbnailReconcile() override { ++thumbnailReconciles; }
    void reloadLiveStoryPreviews(const std::optional<std::set<std::string>>& storyIDs,
                                 const std::optional<std::set<Uuid>>& itemIDs) override {
        liveReloads.push_back({storyIDs, itemIDs});
    }
    void retryItemPreview(const Uuid& itemID) override { previewRetries.push_back(itemID); }
    void setDesignPagePending(bool pending, const Uuid& itemID) override {
        pendingMarks.emplace_back(pending, itemID);
    }
    void clearPreviewSnapshot(const Uuid& itemID) override { snapshotClears.push_back(itemID); }
    void captureStoryDesign(const Uuid& itemID, std::function<void(Result<std::string>)> done) override {
        // Nothing is answered here: done is moved into the record, so the test decides when, and
        // whether, the capture finishes.
        captures.push_back({itemID, std::move(done)});
    }
    void sendDesignEditorCommand(const Uuid& itemID, std::string_view action,
                                 const StringMap& values) override {
        commands.push_back({itemID, std::string(action), values});
    }
    void restoreDesignHistory(const Uuid& itemID, const DesignHistoryState& state) override {
        designRestores.push_back({itemID, state});
    }

    // Reduces the commands to their action names in sending order, for tests that care about the
    // sequence and not about items or values. Repeated actions stay repeated.
    std::vector<std::string> commandActions() const {
        std::vector<std::string> actions;
        for (const auto& command : commands)
            actions.push_back(command.action);
        return actions;
    }
};

// The ids an agent session was attached to, kept outside the session the store owns.
struct AgentAttachments {
    std::vector<Uuid> documentIDs;
    // What was staged in the composer, in order.
    std::vector<std::string> drafts;
};

// Holds its log by reference, so the AgentAttachments must outlive whatever owns this session.
class RecordingAgentConversation : public AgentConversationClient {
  public:
    explicit RecordingAgentConversation(AgentAttachments& log) : m_log(log) {}
    void attach(const Uuid& documentID) override { m_log.documentIDs.push_back(documentID); }
    bool stageDraft(const std::string& text) override {
        // Every draft is accepted, an empty text included, so a caller never sees a refusal from
        // this double.
        m_log.drafts.push_back(text);
        return true;
    }

  private:
    AgentAttachments& m_log;
};

struct WorkspaceUndoLog {
    std::vector<bool> requests; // true for redo
    int built = 0;
};

class RecordingWorkspaceDocuments : public WorkspaceDocumentsClient {
  public:
    // The log collects across clients: two clients built on one log leave built at 2 and their
    // requests in one list. It must outlive them both.
    explicit RecordingWorkspaceDocuments(WorkspaceUndoLog& log) : m_log(log) { ++m_log.built; }
    void undo(bool redo) override { m_log.requests.push_back(redo); }
    std::string recordedBranchContext() const override { return "Branch not reported"; }

  private:
    WorkspaceUndoLog& m_log;
};

// Counts the discards, so a draft discarded twice shows as 2 and not merely as discarded.
class RecordingDraftControl : public InspectorDraftControl {
  public:
    int discarded = 0;
    void discardDraft() override { ++discarded; }
};

} // namespace morvex::test
