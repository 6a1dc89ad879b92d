#include "canvas/CanvasViewCore.h"

namespace morvex {

void CanvasViewCore::hoverLayerFromSidebar(const std::optional<Uuid>& itemID,
                                           const std::optional<std::string>& layerID) {
    for (auto& [id, view] : m_artboards) {
        view->setLayerHovered(id == itemID && !layerID);
        // Only the selected item's page editor is live for hovers; an empty
        // id clears whatever it highlighted.
        if (id != m_selectedID) continue;
        std::string shown = id == itemID && layerID ? *layerID : "";
        sendDesignEditorCommand(id, "hover", {{"id", shown}});
    }
}

} // namespace morvex
