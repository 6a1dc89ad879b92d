/*
 * Fills the canvas view's hooks with lambdas that hand what the view reports or asks to the
 * store's methods. The lambdas here hold a weak pointer and lock it on each call, so the view does
 * not keep the store alive, and a call after the store is gone does nothing or answers false or
 * nullopt. The handlers for selection, property review and preview state compare a report with
 * what the store last kept, and publish only when something differs.
 */
#include "store/AppStore.h"

#include <algorithm>

namespace morvex {

void AppStore::installCanvasViewHooks() {
    // weak_from_this() gives an empty pointer until a shared_ptr owns the store, so this must not
    // run from the constructor: every hook below would then do nothing.
    std::weak_ptr<AppStore> weak = weak_from_this();
    auto& hooks = m_canvasView.hooks;
    installStoryControlsHook();
    hooks.onSelectionChange = [weak](const std::optional<Uuid>& id) {
        if (auto self = weak.lock()) self->handleSelectionChange(id);
    };
    installDesignEditorHooks();
    hooks.onDuplicateRequested = [weak](const Uuid& itemID) {
        if (auto self = weak.lock()) self->duplicateArtboard(itemID);
    };
    hooks.canDuplicate = [weak](const Uuid& itemID) {
        auto self = weak.lock();
        return self && self->canDuplicate(itemID);
    };
    hooks.onCopyToHTMLRequested = [weak](const Uuid& itemID) {
        if (auto self = weak.lock()) self->copyToHTMLFrame(itemID);
    };
    hooks.onExploreRequested = [weak](const Uuid& itemID) {
        if (auto self = weak.lock()) self->exploreAsDesign(itemID);
    };
    hooks.onOpenStoryRequested = [weak](const Uuid& itemID) {
        if (auto self = weak.lock()) self->openStoryArtboardInStorybook(itemID);
    };
    hooks.onStoryDropped = [weak](const std::string& storyID, CanvasPoint point) {
        auto self = weak.lock();
        if (!self) return;
        auto story = self->m_catalog->storiesByID.find(storyID);
        if (story != self->m_catalog->storiesByID.end()) self->addStory(story->second, point);
    };
    hooks.onImageFilesDropped = [weak](const std::vector<std::filesystem::path>& files, CanvasPoint point) {
        if (auto self = weak.lock()) self->insertDroppedImageFiles(files, point);
    };
    hooks.onOptionDuplicate = [weak](const Uuid& itemID) -> std::optional<Uuid> {
        if (auto self = weak.lock()) return self->beginOptionDuplicate(itemID);
        return std::nullopt;
    };
    hooks.onCanvasCommand = [weak](const std::string& name) {
        auto self = weak.lock();
        return self && self->handleCanvasCommand(name);
    };
    hooks.onCommentModeChange = [weak](bool on) {
        if (auto self = weak.lock()) self->handleCommentModeChange(on);
    };
    hooks.onToolChange = [weak](CanvasTool tool) {
        if (auto self = weak.lock()) self->setActiveTool(tool);
    };
    hooks.onDocumentEdit = [weak](const CanvasEditSnapshot& before, const std::string& name) {
        if (auto self = weak.lock()) self->registerCanvasEdit(before, name);
    };
    // The page itself is not looked at: the answer is the same for every design page, since
    // registration is asked of the store as a whole.
    hooks.designPageIsReady = [weak](const LiveDesignPageContent&) {
        auto self = weak.lock();
        return self && self->isDesignPreviewRegistered();
    };
    hooks.livePreviewIsReady = [weak] {
        auto self = weak.lock();
        return self && self->m_previewHealth == PreviewHealth::connected;
    };
    hooks.onPropertyReview = [weak](const Uuid& itemID, const std::vector<std::string>& names) {
        if (auto self = weak.lock()) self->handlePropertyReview(itemID, names);
    };
    hooks.onPreviewStateChanged = [weak](const Uuid& itemID,
                                         const std::optional<ArtboardPreviewFailure>& failure) {
        if (auto self = weak.lock()) self->handlePreviewStateChange(itemID, failure);
    };
    hooks.onPreviewHelpRequested = [weak](const Uuid& itemID) {
        if (auto self = weak.lock()) self->presentPreviewHelp(itemID);
    };
    hooks.previewNoticeForItem = [weak](const CanvasNode& item) -> std::optional<PreviewNotice> {
        auto self = weak.lock();
        return self ? self->previewNotice(item) : std::nullopt;
    };
    hooks.sharedPreviewNotice = [weak]() -> std::optional<PreviewNotice> {
        auto self = weak.lock();
        return self ? self->sharedPreviewNotice() : std::nullopt;
    };
    hooks.onPreviewRecoveryRequested = [weak](const Uuid& itemID) {
        if (auto self = weak.lock()) self->retryPreview(itemID);
    };
}

void AppStore::handlePropertyReview(const Uuid& itemID, const std::vector<std::string>& names) {
    auto old = m_propertyReview.find(itemID);
    // An item without an entry counts as having an empty list, so an empty report for it is no
    // change. This also guards the erase below: empty names get past this test only when old
    // points at a real entry.
    bool same = old == m_propertyReview.end() ? names.empty() : old->second == names;
    if (same) return;
    if (names.empty())
        m_propertyReview.erase(old);
    else
        m_propertyReview[itemID] = names;
    publish(Published::propertyReview);
}

void AppStore::handlePreviewStateChange(const Uuid& itemID,
                                        const std::optional<ArtboardPreviewFailure>& failure) {
    // A report about an item outside selectedItems() is ignored whole, leaving its stored failure
    // and its retry schedule as they were.
    if (std::ranges::none_of(m_model.selectedItems(),
                             [&](const CanvasNode& item) { return item.id == itemID; }))
        return;
    auto old = m_previewFailures.find(itemID);
    if (failure) {
        if (old != m_previewFailures.end() && old->second == *failure) return;
        m_previewFailures[itemID] = *failure;
        publish(Published::previewFailures);
        return;
    }
    // A preview that recovered starts its retry count afresh.
    m_retrySchedule.erase(itemID);
    // The retry schedule is cleared even when no failure was stored; only the publishing is
    // skipped then.
    if (old == m_previewFailures.end()) return;
    m_previewFailures.erase(old);
    publish(Published::previewFailures);
}

void AppStore::handleSelectionChange(const std::optional<Uuid>& id) {
    auto selection = m_canvasView.selectedNodeIDs();
    // Both are compared because the set of selected nodes can change while the single ID stays the
    // same.
    if (m_selectedItemID == id && m_publishedCanvasSelection == selection) return;
    m_publishedCanvasSelection = std::move(selection);
    // Cleared first, so that no selection, or an ID not found among the items, never keeps the
    // size of the previous selection.
    m_publishedCanvasViewport.reset();
    if (id)
        for (const auto& item : m_model.selectedItems())
            if (item.id == *id) {
                // handleGeometryChange compares against this size, so moving the item right after
                // selecting it raises no new revision, while a resize does.
                m_publishedCanvasViewport = CanvasSize{item.width, item.height};
                break;
            }
    // Comes last, so the selection set and the viewport already match the new ID when it is set.
    setSelectedItemID(id);
}

// Turning comment mode off returns to the select tool only if the comment tool is still active. If
// another tool has already taken over, that tool stays.
void AppStore::handleCommentModeChange(bool on) {
    if (on)
        setActiveTool(CanvasTool::comment);
    else if (m_activeTool == CanvasTool::comment)
        setActiveTool(CanvasTool::select);
}

} // namespace morvex
