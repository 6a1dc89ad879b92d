#pragma once

#include "document/CanvasGeometry.h"
#include "document/CanvasRecords.h"
#include "platform/Error.h"

#include <optional>
#include <vector>

namespace morvex {

// A whole-pixel rectangle of a bitmap, origin top-left, y down.
struct PixelRect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;

    friend bool operator==(const PixelRect&, const PixelRect&) = default;
};

// A whole-pixel size of a bitmap.
struct PixelSize {
    int width = 1;
    int height = 1;

    friend bool operator==(const PixelSize&, const PixelSize&) = default;
};

// How a snapshot meets the width it is asked at. An export fills the size it
// asks for; a still keeps the pixels the page drew, since enlarging a small
// page's picture only costs the main thread a redraw and gains no detail.
enum class SnapshotFit { exactWidth, atMostWidth };

// How large a screenshot of one item is: the scale it is rendered at, the
// width its capture is taken at, and the size of the PNG.
struct ScreenshotSizing {
    double scale = 1;
    int captureWidth = 1;
    // The part of the item the PNG shows, in the item's own points (origin top-left).
    CanvasRect region;
    int pixelWidth = 1;
    int pixelHeight = 1;
};

// One item of a multi-item export: where its capture goes in the bitmap.
struct ExportPlacement {
    CanvasNode item;
    int captureWidth = 1;
    // Top-left origin; fractional, since items need not fall on whole pixels.
    CanvasRect target;
};

struct ExportLayout {
    double scale = 1;
    int pixelWidth = 1;
    int pixelHeight = 1;
    // More than one item is laid on a grey ground; a single one on transparency.
    bool fillsBackground = false;
    std::vector<ExportPlacement> placements;
};

// The size rules of captures, apart from any drawing so they are checked
// without a display. A screenshot never exceeds 8192 pixels a side, about 16
// million pixels or twice the item's size; an export never enlarges, and
// stays within 8192 pixels a side and about 32 million pixels.
struct CaptureSizing {
    static constexpr double kMaximumSide = 8192;
    static constexpr double kScreenshotArea = 16'000'000;
    static constexpr double kExportArea = 32'000'000;
    static constexpr double kMinimumScale = 0.1;
    static constexpr double kMaximumScale = 2;

    // `crop` is in the item's own points, origin at its top-left corner.
    static Result<ScreenshotSizing> screenshot(double width, double height, double scale,
                                               const std::optional<CanvasRect>& crop);
    // The pixels of a capture `imageWidth` × `imageHeight` that show `region`
    // of an item `itemWidth` points wide, rounded outward; none when nothing is left.
    static std::optional<PixelRect> cropPixels(const CanvasRect& region, double itemWidth, int imageWidth,
                                               int imageHeight);
    // The items to export, in order: all of `nodes` for an empty selection.
    static Result<ExportLayout> exportLayout(const std::vector<CanvasNode>& nodes,
                                             const std::vector<Uuid>& selection);
    // The size a snapshot the page drew at `drawnWidth` × `drawnHeight` is
    // delivered at when asked for `pixelWidth`: its shape kept, no side below one.
    static PixelSize snapshotSize(int drawnWidth, int drawnHeight, int pixelWidth, SnapshotFit fit);
    // The capture width of the diagnostics road: the item's width, at most 1200.
    static int diagnosticsCaptureWidth(double itemWidth);
};

} // namespace morvex
