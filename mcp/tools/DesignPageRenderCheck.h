#pragma once

#include "mcp/tools/DesignPageTools.h"

#include <memory>

namespace morvex {

class PreviewCaptureService;

// Renders the design page in a fresh preview out of sight, as the screenshot
// tools do, and succeeds once the page reports that it rendered. A failure
// carries the page's own message and what its console and requests recorded.
DesignPageToolServices::RenderCheck designPageRenderCheck(std::shared_ptr<PreviewCaptureService> capture);

} // namespace morvex
