#pragma once

#include "mcp/tools/DesignPageTools.h"

#include <optional>
#include <string>

namespace morvex {

class CanvasModel;

// How long a design page's harness story may take to appear in the index,
// and how long one page may take to report that it rendered.
inline constexpr double kDesignPageIndexWaitSeconds = 8;
inline constexpr double kDesignPageRenderWaitSeconds = 20;

// All fields equal.
bool sameDesignPage(const LiveDesignPageContent& left, const LiveDesignPageContent& right);

// The design page of the selected page's item with this id, if it is one.
std::optional<LiveDesignPageContent> designPageOnCurrentPage(const CanvasModel& model, const Uuid& id);

// The tab's document is still the one a call started on, with the same project connection.
bool sameDocumentAndConnection(const CanvasModel& model, const Uuid& documentID,
                               const WorkspaceConnection& connection);

// The services' index wait, else the tab's project service.
void awaitDesignPageIndex(const DesignPageToolServices& services, McpDocument& document,
                          const WorkspaceConnection& connection,
                          std::function<void(Result<std::string>)> done);

// workspace_prepare_design_pages.
void registerDesignPagePreparationTool(McpToolRegistry& tools, DesignPageToolServices services);

} // namespace morvex
