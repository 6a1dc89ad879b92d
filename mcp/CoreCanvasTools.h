#pragma once

namespace morvex {

class McpServer;

// Installs the tools that arrange and read a canvas and act on its document:
// agent_bootstrap, canvas_create, canvas_open, canvas_save, canvas_clear,
// canvas_history, canvas_update_frame, canvas_layout, canvas_fit_all,
// canvas_delete_item, canvas_get_selection and canvas_get_state.
void registerCoreCanvasTools(McpServer& server);

} // namespace morvex
