#pragma once

#include "mcp/tools/DesignPageTools.h"
#include "preview/DesignPageRenderVerifier.h"

namespace morvex {

class MainQueue;

// Loads the design page's preview address out of sight at the item's size
// with the render verifier and succeeds once the page itself reports that
// it rendered. A failure carries the page's own message and what its
// console and requests recorded. `queue` outlives every check.
DesignPageToolServices::RenderCheck designPageRenderCheck(MainQueue& queue,
                                                          DesignPageRenderPageFactory pages);

} // namespace morvex
