/*
 * Passes the chosen tool on to the canvas view.
 */
#include "store/AppStore.h"

namespace morvex {

void AppStore::chooseTool(CanvasTool tool) {
    m_canvasView.setTool(tool);
}

} // namespace morvex
