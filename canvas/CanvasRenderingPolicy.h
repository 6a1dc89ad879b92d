#pragma once

#include "document/CanvasGeometry.h"
#include "platform/Uuid.h"

#include <optional>
#include <set>
#include <string>
#include <vector>

namespace morvex {

// Which HTML frames near the viewport may run a live web view. Rectangles are
// in the canvas view's coordinates.
struct CanvasRenderingPolicy {
    // One HTML frame competing for a live view.
    struct HTMLDetail {
        Uuid id;
        // The frame on screen, title strip included.
        CanvasRect screenRect;
        // What rendering it live is estimated to cost, in pixels.
        double estimatedPixels = 0;
    };

    // Largest visible area first (ties keep the given order), at most 4
    // frames, each within what the budget has left; the first visible frame
    // is taken even when it alone is over budget. Under pressure only the one
    // frame with the largest visible area, and none when nothing is visible.
    static std::set<Uuid> budgetedHTMLDetails(const std::vector<HTMLDetail>& details,
                                              const CanvasRect& viewport, double pixelBudget,
                                              bool underPressure);
};

// The renderer GTK is to draw the application with, when the person chose
// none (`chosen`, GSK_RENDERER): cairo where the only GL is software (no GPU
// render node, or `alwaysSoftware`, LIBGL_ALWAYS_SOFTWARE, says so), since
// GTK's GL renderer on a software rasterizer drew a moving canvas slower and
// at twice the CPU, as the pan benchmark measures it; none keeps GTK's own
// choice.
std::optional<std::string> preferredRenderer(const char* chosen, const char* alwaysSoftware,
                                             bool hasGPURenderNode);

// The area two rectangles share; 0 when they do not meet or only touch.
double sharedArea(const CanvasRect& a, const CanvasRect& b);

} // namespace morvex
