#pragma once

#include "document/CanvasRecords.h"

#include <optional>
#include <string>

namespace morvex {

// The Storybook preview address of a design page: its harness story with the
// page's slug as the "page" arg (over any arg of that name) and the canvas
// globals with the page's own laid over them. None when the page's base
// address cannot form a URL.
std::optional<std::string> designPagePreviewURL(const LiveDesignPageContent& page,
                                                const StringMap& canvasGlobals);

} // namespace morvex
