/*
 * Connects the page editor's reports to the canvas's callbacks, adding this frame's item ID to all
 * but panning. Each handler looks its callback up when the report arrives, so callbacks may be set
 * or replaced after connecting, and an unset one drops the report. Snapshots also update the
 * core's own state, and a text editing change refreshes the focus policy.
 */
#include "preview/PreviewFrameViewCore.h"

namespace morvex {
namespace {

// More than one layer, or one inside another: presses in the item reach its layers.
bool snapshotHasNestedLayers(const DesignEditorSnapshot& snapshot) {
    if (snapshot.layers.size() > 1) return true;
    // The size check comes first because front() is not allowed on an empty list; no layers, or
    // one without a parent, gives false.
    return snapshot.layers.size() == 1 && snapshot.layers.front().parentID.has_value();
}

} // namespace

// The bridge must already exist, as it is dereferenced at once.
void PreviewFrameViewCore::connectDesignEditor() {
    // The core owns the bridge, so the bridge never calls these after the core is gone.
    PreviewDesignEditorBridge& bridge = *m_designEditorBridge;
    bridge.onHover = [this](const std::optional<std::string>& layerID) {
        if (m_view.callbacks.onDesignEditorHover) m_view.callbacks.onDesignEditorHover(itemID(), layerID);
    };
    bridge.onTextEditingChanged = [this](bool) { updateNativeFocusPolicy(); };
    bridge.onSnapshot = [this](const DesignEditorSnapshot& snapshot) {
        // Stored before the canvas is told, so a callback that asks hasNestedLayers gets the
        // answer for this snapshot.
        m_hasNestedLayers = snapshotHasNestedLayers(snapshot);
        if (m_view.callbacks.onDesignEditorSnapshot)
            m_view.callbacks.onDesignEditorSnapshot(itemID(), snapshot);
        // A selected loose layer should not be left with nothing selected inside it, so the first
        // layer is chosen; an empty snapshot has none to choose.
        if (m_isLooseLayer && m_isSelected && snapshot.selectedIDs.empty() && !snapshot.layers.empty())
            m_designEditorBridge->command("selectFirst", {});
    };
    bridge.onCommit = [this](const std::string& html) {
        if (m_view.callbacks.onDesignEditorCommit) m_view.callbacks.onDesignEditorCommit(itemID(), html);
    };
    bridge.onEdits = [this](const std::string& edits) {
        if (m_view.callbacks.onDesignEditorEdits) m_view.callbacks.onDesignEditorEdits(itemID(), edits);
    };
    bridge.onError = [this](const std::string& message) {
        if (m_view.callbacks.onDesignEditorError) m_view.callbacks.onDesignEditorError(itemID(), message);
    };
    bridge.onActivate = [this] {
        if (m_view.callbacks.onDesignEditorActivate) m_view.callbacks.onDesignEditorActivate(itemID());
    };
    bridge.onPan = [this](double dx, double dy) {
        if (m_view.callbacks.onDesignEditorPan) m_view.callbacks.onDesignEditorPan(dx, dy);
    };
}

} // namespace morvex
