/*
 * Works out scales and whole-pixel sizes for captures, keeping no state between calls. A
 * screenshot takes the smallest of its limits as the scale, trims the crop to the item, and
 * derives the PNG size from both. An export measures the box around its items, picks one scale for
 * all of them and places each inside that box. Sides are checked before they are divided by, and
 * rounding to whole pixels comes last.
 */
#include "preview/CaptureSizing.h"

#include <algorithm>
#include <cmath>

namespace morvex {

namespace {

// Rounds up to whole pixels, at least one. A product such as 10000 × 0.8192
// lands a hair above 8192 in floating point, which must not cost a pixel.
int wholePixelsUp(double value) {
    // With this slack 8192.0000001 stays 8192, while 8192.01 still becomes 8193.
    constexpr double kRoundingSlack = 1e-6;
    return std::max(1, static_cast<int>(std::ceil(value - kRoundingSlack)));
}

bool isPositiveSide(double value) {
    // The comparison alone would let infinity through.
    return std::isfinite(value) && value > 0;
}

std::optional<CanvasRect> cropIntersection(const CanvasRect& a, const CanvasRect& b) {
    double left = std::max(a.x, b.x);
    double top = std::max(a.y, b.y);
    double right = std::min(a.x + a.width, b.x + b.width);
    double bottom = std::min(a.y + a.height, b.y + b.height);
    // Rectangles that merely touch share no area and count as apart.
    if (right <= left || bottom <= top) return std::nullopt;
    return CanvasRect{left, top, right - left, bottom - top};
}

} // namespace

Result<ScreenshotSizing> CaptureSizing::screenshot(double width, double height, double scale,
                                                   const std::optional<CanvasRect>& crop) {
    // The scale only has to be finite here; zero or a negative one is raised to the minimum below.
    if (!std::isfinite(scale) || !isPositiveSide(width) || !isPositiveSide(height))
        return fail("Invalid artboard dimensions or scale.");
    // The root is needed because the scale applies to both sides: 8000 × 8000 gives 0.5, which
    // leaves 4000 × 4000.
    double areaFactor = std::sqrt(kScreenshotArea / (width * height));
    double sideFactor =
        std::min(kMaximumSide / std::max(width, height), std::clamp(scale, kMinimumScale, kMaximumScale));
    ScreenshotSizing sizing;
    // The tightest limit wins. For 1000 × 800 at scale 3, the area allows about 4.47, the side
    // 8.192 and the clamp 2, so the scale is 2. The size limits can also push the result below
    // kMinimumScale, which bounds only the requested scale.
    sizing.scale = std::min(areaFactor, sideFactor);
    // The capture spans the whole item even with a crop, which changes just the region and the PNG
    // size.
    sizing.captureWidth = wholePixelsUp(width * sizing.scale);
    sizing.region = {0, 0, width, height};
    if (crop) {
        if (!isFinite(*crop) || !(crop->width > 0) || !(crop->height > 0))
            return fail("This node has no visible bounds.");
        // A crop that is partly outside is trimmed: x -20 and width 100 become x 0 and width 80.
        auto inside = cropIntersection(*crop, sizing.region);
        if (!inside) return fail("This node is outside the artboard viewport.");
        sizing.region = *inside;
    }
    sizing.pixelWidth = wholePixelsUp(sizing.region.width * sizing.scale);
    sizing.pixelHeight = wholePixelsUp(sizing.region.height * sizing.scale);
    return sizing;
}

std::optional<PixelRect> CaptureSizing::cropPixels(const CanvasRect& region, double itemWidth, int imageWidth,
                                                   int imageHeight) {
    if (!isPositiveSide(itemWidth) || imageWidth <= 0 || imageHeight <= 0) return std::nullopt;
    // One factor serves both axes. A 400-point item captured 800 pixels wide gives 2, so a region
    // from x 10.3 to 30.3 covers pixels 20 to 61.
    double factor = imageWidth / itemWidth;
    int left = std::clamp(static_cast<int>(std::floor(region.x * factor)), 0, imageWidth);
    int top = std::clamp(static_cast<int>(std::floor(region.y * factor)), 0, imageHeight);
    int right = std::clamp(static_cast<int>(std::ceil((region.x + region.width) * factor)), 0, imageWidth);
    int bottom = std::clamp(static_cast<int>(std::ceil((region.y + region.height) * factor)), 0, imageHeight);
    // A region wholly outside the image collapses to nothing once its edges are clamped.
    if (right <= left || bottom <= top) return std::nullopt;
    return PixelRect{left, top, right - left, bottom - top};
}

Result<ExportLayout> CaptureSizing::exportLayout(const std::vector<CanvasNode>& nodes,
                                                 const std::vector<Uuid>& selection) {
    // Copies in the order of `nodes`, not of `selection`; they are moved into the layout below.
    std::vector<CanvasNode> items;
    for (const auto& node : nodes)
        if (selection.empty() || std::ranges::find(selection, node.id) != selection.end())
            items.push_back(node);
    if (items.empty()) return fail("Nothing to export.");

    double minX = items.front().x, minY = items.front().y;
    double maxX = minX + items.front().width, maxY = minY + items.front().height;
    for (const auto& item : items) {
        minX = std::min(minX, item.x);
        minY = std::min(minY, item.y);
        maxX = std::max(maxX, item.x + item.width);
        maxY = std::max(maxY, item.y + item.height);
    }
    double unionWidth = maxX - minX, unionHeight = maxY - minY;
    if (!isPositiveSide(unionWidth) || !isPositiveSide(unionHeight)) return fail("Invalid canvas size.");

    ExportLayout layout;
    // A 10000 × 2000 union is limited by its side to 0.8192 and comes out 8192 × 1639.
    layout.scale = std::min({kMaximumSide / std::max(unionWidth, unionHeight), 1.0,
                             std::sqrt(kExportArea / (unionWidth * unionHeight))});
    layout.pixelWidth = wholePixelsUp(unionWidth * layout.scale);
    layout.pixelHeight = wholePixelsUp(unionHeight * layout.scale);
    layout.fillsBackground = items.size() > 1;
    for (auto& item : items) {
        ExportPlacement placement;
        placement.captureWidth = wholePixelsUp(layout.scale * item.width);
        // The canvas's y axis points up, the bitmap's down: an item's top
        // edge is its largest y.
        placement.target = {(item.x - minX) * layout.scale, (maxY - (item.y + item.height)) * layout.scale,
                            item.width * layout.scale, item.height * layout.scale};
        // Moved last, since the width and target above still read the item.
        placement.item = std::move(item);
        layout.placements.push_back(std::move(placement));
    }
    return layout;
}

PixelSize CaptureSizing::snapshotSize(int drawnWidth, int drawnHeight, int pixelWidth, SnapshotFit fit) {
    PixelSize drawn{std::max(drawnWidth, 1), std::max(drawnHeight, 1)};
    int width = std::max(pixelWidth, 1);
    if (width == drawn.width || (fit == SnapshotFit::atMostWidth && width > drawn.width)) return drawn;
    double factor = static_cast<double>(width) / drawn.width;
    // A drawing of 800 × 600 asked at 400 becomes 400 × 300; 1000 × 1 asked at 100 would round to
    // no height, hence the floor of one.
    return {width, std::max(1, static_cast<int>(std::lround(drawn.height * factor)))};
}

int CaptureSizing::diagnosticsCaptureWidth(double itemWidth) {
    constexpr double kDiagnosticsWidth = 1200;
    // Zero and negative widths also end at one pixel, through wholePixelsUp.
    if (!std::isfinite(itemWidth)) return 1;
    return wholePixelsUp(std::min(kDiagnosticsWidth, itemWidth));
}

} // namespace morvex
