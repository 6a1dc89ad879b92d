/*
 * Chooses which HTML frames may render live, ranking them by visible area and spending a pixel
 * budget in that order, and separately picks GTK's renderer from environment values.
 */
#include "canvas/CanvasRenderingPolicy.h"

#include <algorithm>
#include <string_view>

namespace morvex {

std::optional<std::string> preferredRenderer(const char* chosen, const char* alwaysSoftware,
                                             bool hasGPURenderNode) {
    if (chosen && *chosen) return std::nullopt;
    // Unset, empty and "0" mean off; any other text, even "false", means on.
    bool software = alwaysSoftware && *alwaysSoftware && std::string_view(alwaysSoftware) != "0";
    if (software || !hasGPURenderNode) return "cairo";
    return std::nullopt;
}

double sharedArea(const CanvasRect& a, const CanvasRect& b) {
    double width = std::min(a.x + a.width, b.x + b.width) - std::max(a.x, b.x);
    double height = std::min(a.y + a.height, b.y + b.height) - std::max(a.y, b.y);
    if (width <= 0 || height <= 0) return 0;
    return width * height;
}

std::set<Uuid> CanvasRenderingPolicy::budgetedHTMLDetails(const std::vector<HTMLDetail>& details,
                                                          const CanvasRect& viewport, double pixelBudget,
                                                          bool underPressure) {
    struct Ranked {
        const HTMLDetail* detail;
        double area;
    };
    std::vector<Ranked> ranked;
    ranked.reserve(details.size());
    for (const auto& detail : details)
        ranked.push_back({&detail, sharedArea(detail.screenRect, viewport)});
    std::stable_sort(ranked.begin(), ranked.end(),
                     [](const Ranked& a, const Ranked& b) { return a.area > b.area; });

    // These caps hold however much budget is left.
    const std::size_t most = underPressure ? 1 : 4;
    double remaining = pixelBudget;
    std::set<Uuid> chosen;
    for (const auto& [detail, area] : ranked) {
        if (chosen.size() >= most) break;
        // Without pressure, a frame outside the viewport can still be chosen if it fits.
        if (underPressure && area == 0) continue;
        bool fits = detail->estimatedPixels <= remaining;
        // With a budget of 100 and visible costs of 80, 50 and 20, the 50 is skipped and the 20
        // still fits. A first cost of 150 is accepted and leaves -50, which shuts out later frames
        // of positive cost.
        if (!fits && !(chosen.empty() && area > 0)) continue;
        chosen.insert(detail->id);
        remaining -= detail->estimatedPixels;
    }
    return chosen;
}

} // namespace morvex
