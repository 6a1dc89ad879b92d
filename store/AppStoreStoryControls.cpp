/*
 * Edits the args, globals and viewport behind the inspector's controls, and picks the item those
 * controls describe. The map setters check sizes first and then change the model inside
 * editCanvas, so one call makes at most one undo step. The load identity gathers what the controls
 * depend on into one value that can be compared.
 */
#include "document/CanvasNodeAccessors.h"
#include "document/DocumentPortability.h"
#include "store/AppStore.h"
#include "storybook/StoryControlValue.h"

#include <algorithm>

namespace morvex {

namespace {

Result<void> refuseOversizedValues(const StringMap& values) {
    // Keys and values are measured one by one in bytes, not characters, and a size exactly at the
    // limit passes. The first entry over it refuses the whole map, before anything is changed.
    for (const auto& [key, value] : values)
        if (value.size() > StoryControlValue::kMaxEncodedBytes ||
            key.size() > StoryControlValue::kMaxEncodedBytes)
            return fail("“" + key.substr(0, 40) + "” is too long to store in a property.", "valueTooLong");
    return {};
}

} // namespace

void AppStore::installStoryControlsHook() {
    // The hook holds the store weakly, so the canvas view does not keep it alive. Install it only
    // once a shared_ptr owns the store: before that, weak_from_this() is empty and the hook would
    // do nothing.
    std::weak_ptr<AppStore> weak = weak_from_this();
    m_canvasView.hooks.onStoryControlMetadataChanged = [weak](const Uuid& itemID) {
        if (auto self = weak.lock()) self->handleStoryControlMetadataChange(itemID);
    };
}

void AppStore::handleStoryControlMetadataChange(const Uuid& itemID) {
    auto target = inspectorControlsTarget();
    // The target can differ from the selection, as when nothing is selected and the inspector
    // falls back to a story on the page.
    if (itemID == m_selectedItemID || (target && target->id == itemID))
        publish(Published::storyControlMetadata);
}

// An error means a key or value was too long. Success does not promise a change: without a
// selection, or while editCanvas refuses edits, the values are dropped.
Result<void> AppStore::editSelectedStoryMap(std::string_view undoName, StringMap values, bool globals) {
    TRY_VOID(refuseOversizedValues(values));
    if (!m_selectedItemID) return {};
    auto selected = selectedItem();
    if (!selected) return {};
    Uuid id = *m_selectedItemID;
    bool local = isLocalComponent(*selected);
    editCanvas(undoName, [&] {
        auto items = m_model.items();
        auto item = std::ranges::find(items, id, &CanvasNode::id);
        if (item == items.end()) return;
        // The kind of item decides which content takes the map; an item that is neither a local
        // design page nor a story is left alone.
        if (local && designPageContent(*item)) {
            const auto& workspace = m_model.workspace();
            m_model.updateDesignPageContent(id, [&](LiveDesignPageContent& page) {
                (globals ? page.globals : page.args) = std::move(values);
                page = DocumentPortability::portablePage(std::move(page), workspace);
            });
        } else if (!local && storyContent(*item)) {
            m_model.updateStoryContent(id, [&](StoryArtboardContent& story) {
                (globals ? story.globals : story.args) = std::move(values);
            });
        }
    });
    return {};
}

Result<void> AppStore::setArgs(StringMap args) {
    return editSelectedStoryMap(kChangeArgsUndoName, std::move(args), false);
}

Result<void> AppStore::setStoryGlobals(StringMap globals) {
    return editSelectedStoryMap(kChangeStoryGlobalsUndoName, std::move(globals), true);
}

Result<void> AppStore::changeCanvasTheme(StringMap globals) {
    // This applies to the whole canvas, so unlike the setters above it needs no selection.
    TRY_VOID(refuseOversizedValues(globals));
    editCanvas(kChangeCanvasThemeUndoName, [&] { m_model.setCanvasGlobals(std::move(globals)); });
    return {};
}

void AppStore::applyViewport(const std::optional<ViewportPreset>& preset) {
    if (!m_selectedItemID) return;
    Uuid id = *m_selectedItemID;
    editCanvas(kChangeViewportUndoName, [&] { m_model.applyViewport(id, preset); });
}

std::optional<CanvasNode> AppStore::inspectorControlsTarget() const {
    if (auto selected = selectedItem(); selected && (storyContent(*selected) || isLocalComponent(*selected)))
        return selected;
    // With no usable selection, the first story among the page's items stands in, even while an
    // item of another kind is selected.
    for (const auto& item : m_model.selectedItems())
        if (storyContent(item)) return item;
    return std::nullopt;
}

InspectorControlsIdentity AppStore::inspectorControlsLoadID() const {
    InspectorControlsIdentity identity;
    identity.selection = m_selectedItemID;
    // A workspace update turns this false and its end turns it true again, so the identity changes
    // although the target stays the same.
    identity.previewReady = m_previewHealth == PreviewHealth::connected && !m_workspaceUpdating;
    auto target = inspectorControlsTarget();
    if (!target) return identity;
    identity.target = target->id;
    if (const auto* story = storyContent(*target)) {
        identity.baseURL = story->baseURL;
        identity.storyID = story->storyID;
    } else if (const auto* page = designPageContent(*target)) {
        identity.baseURL = page->baseURL;
        identity.storyID = page->storyID;
        // A design page's source and files count too, so editing them gives a different identity
        // under the same story ID.
        identity.source = page->source;
        identity.files = page->files;
    }
    return identity;
}

} // namespace morvex
