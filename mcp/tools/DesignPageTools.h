#pragma once

#include "document/CanvasRecords.h"
#include "mcp/McpToolRegistry.h"
#include "platform/Error.h"
#include "platform/MainQueue.h"

#include <filesystem>
#include <functional>
#include <map>
#include <string>

namespace morvex {

// What the design-page tools reach outside the document. Every step answers
// once, on the main loop, and none holds the main loop while it works.
struct DesignPageToolServices {
    using SourceCheckDone = std::function<void(Result<std::string>)>;
    // Checks a page's source, with the private files given along, by the
    // project's own compiler under `storybookRoot`; answers the compiler's
    // name, or "unavailable" when the project has none. Nothing is run.
    using SourceCheck = std::function<void(std::string source, std::map<std::string, std::string> files,
                                           std::filesystem::path storybookRoot, SourceCheckDone done)>;
    // Loads the design page `item` shows (its preview address is
    // `previewURL`) at the item's size out of sight, and succeeds once the
    // page reports that it rendered; fails with what went wrong.
    using RenderCheck =
        std::function<void(McpDocument& document, const CanvasNode& item, const std::string& previewURL,
                           double timeoutSeconds, std::function<void(Result<void>)> done)>;
    // The connection's story index once it serves the design pages' harness
    // story from `designRoot`.
    using IndexWait = std::function<void(McpDocument& document, const WorkspaceConnection& connection,
                                         const std::filesystem::path& designRoot, double timeoutSeconds,
                                         std::function<void(Result<std::string>)> done)>;

    SourceCheck checkSource = {};
    RenderCheck checkRender = {};
    // Unset: the tab's project service waits.
    IndexWait awaitIndex = {};
};

// The design-page editor (canvas_add_design_page, canvas_update_design_page
// and canvas_update_html on a design page) and workspace_prepare_design_pages.
// Nothing is installed without a source check and a render check: a page
// must not be reported verified by a check that never ran.
void registerDesignPageTools(McpToolRegistry& tools, DesignPageToolServices services);

// The project's own compiler, run on a worker; answers arrive on `queue`,
// which must outlive every check.
DesignPageToolServices::SourceCheck designPageSourceCheck(MainQueue& queue);

} // namespace morvex
