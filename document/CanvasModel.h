#pragma once

#include "document/CanvasRecords.h"
#include "document/DocumentFileSync.h"
#include "document/DocumentReferences.h"
#include "platform/MainQueue.h"

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace morvex {

// The document of one tab. It publishes nothing: owners learn of changes only
// through the callbacks below, which they chain (keep the one they find and
// call it from their own), the canvas view first.
class CanvasModel {
public:
    explicit CanvasModel(MainQueue& queue);
    CanvasModel(const CanvasModel&) = delete;
    CanvasModel& operator=(const CanvasModel&) = delete;

    // Content of the document changed.
    std::function<void()> onChange;
    // The frame of one item changed, outside the edit road.
    std::function<void(const Uuid&)> onGeometryChange;
    // The save or file-sync state changed.
    std::function<void()> onSaveStateChange;
    // The content was replaced by a copy read again from disk.
    std::function<void()> onExternalReload;

    const Uuid& documentID() const { return m_documentID; }
    const std::string& title() const { return m_title; }
    // The items of every page; within a page, later items are drawn in front.
    const std::vector<CanvasNode>& allItems() const { return m_allItems; }
    const std::vector<CanvasPage>& pages() const { return m_pages; }
    const Uuid& selectedPageID() const { return m_selectedPageID; }
    const std::map<Uuid, Uuid>& pendingStorySizes() const { return m_pendingStorySizes; }
    const std::vector<CanvasComment>& comments() const { return m_comments; }
    const std::optional<WorkspaceReference>& workspaceReference() const { return m_workspaceReference; }
    const std::optional<CloudReference>& cloudReference() const { return m_cloudReference; }
    const std::optional<std::filesystem::path>& fileURL() const { return m_fileURL; }
    const std::optional<WorkspaceConnection>& workspace() const { return m_workspace; }
    const StringMap& globals() const { return m_globals; }
    bool isDirty() const { return m_isDirty; }

    // The page an item belongs to: its own page when that exists, else the first.
    Uuid resolvedPageID(const CanvasNode& item) const;
    // The items of the selected page, in drawing order.
    std::vector<CanvasNode> items() const;
    // Replaces the selected page's items: other pages' items keep their order
    // and come first. The items keep whatever `pageID` they carry.
    void setItems(std::vector<CanvasNode> items);
    std::string documentDisplayName() const;

    // Plain replacements for restoring stored state (snapshots, loading): they
    // notify nobody, the caller announces the change.
    void setAllItems(std::vector<CanvasNode> items) { m_allItems = std::move(items); }
    void setComments(std::vector<CanvasComment> comments) { m_comments = std::move(comments); }
    void setGlobals(StringMap globals) { m_globals = std::move(globals); }
    // An empty list becomes the initial page; the selection stays when it can.
    void restorePages(std::vector<CanvasPage> pages);
    // View state: tells the owners, but the document does not become dirty.
    void selectPage(const Uuid& id);
    // Created on first use; it does not start watching by itself.
    DocumentFileSync& fileSync();

    // The end of every content edit: marks the document dirty, tells the
    // owners and schedules the autosave, or only notes the request inside a batch.
    void commitCanvasEdit();

    // Everything changed between begin and end makes at most one commit.
    // Batches nest; only the outermost end commits.
    void beginChangeBatch();
    void endChangeBatch();
    int changeBatchDepth() const { return m_changeBatchDepth; }
    bool changeBatchPending() const { return m_changeBatchPending; }

    void connectWorkspace(std::optional<WorkspaceConnection> connection);
    void setCanvasGlobals(StringMap globals);
    // Moves the connection and every story and design page served from `from`
    // (exact text) to `to`, as one commit.
    void changeStorybookAddress(const std::string& from, const std::string& to);
    void updateTitle(const Uuid& id, std::string title);
    // Empties the selected page, taking its items' comments with them.
    void clear();

    bool isAutosavePending() const { return m_autosaveTask.isActive(); }

private:
    void noteChange() { commitCanvasEdit(); }
    void scheduleAutosave();
    void autosave();
    // Comments whose item is among `removedIDs` leave with it.
    void removeCommentsOf(const std::vector<Uuid>& removedIDs);

    MainQueue& m_queue;
    Uuid m_documentID;
    std::string m_title;
    std::vector<CanvasNode> m_allItems;
    std::vector<CanvasPage> m_pages;
    Uuid m_selectedPageID;
    std::map<Uuid, Uuid> m_pendingStorySizes;
    std::vector<CanvasComment> m_comments;
    std::optional<WorkspaceReference> m_workspaceReference;
    std::optional<CloudReference> m_cloudReference;
    std::optional<std::filesystem::path> m_fileURL;
    std::optional<WorkspaceConnection> m_workspace;
    StringMap m_globals;
    bool m_isDirty = false;
    std::unique_ptr<DocumentFileSync> m_fileSync;
    Timer m_autosaveTask;
    bool m_suppressAutosave = false;
    int m_changeBatchDepth = 0;
    bool m_changeBatchPending = false;
};

// Opens a change batch for the life of the object.
class ChangeBatch {
public:
    explicit ChangeBatch(CanvasModel& model) : m_model(model) { m_model.beginChangeBatch(); }
    ~ChangeBatch() { m_model.endChangeBatch(); }
    ChangeBatch(const ChangeBatch&) = delete;
    ChangeBatch& operator=(const ChangeBatch&) = delete;

private:
    CanvasModel& m_model;
};

} // namespace morvex
