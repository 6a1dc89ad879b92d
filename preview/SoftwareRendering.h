#pragma once

#include <string_view>

namespace morvex {

// Whether the display draws with a software rasterizer (Mesa's llvmpipe,
// softpipe and the like), or has no GL at all, as virtual machines and
// headless servers do: asked of the driver once per run. There, a web page
// composited with GL costs its layers' memory and the processors' time
// twice over, so previews draw their pages without it.
bool displayRendersInSoftware();

// Whether a GL renderer of this name rasterizes in software.
bool isSoftwareRenderer(std::string_view rendererName);

} // namespace morvex
