#pragma once

#include "document/CanvasGeometry.h"
#include "document/CanvasRecords.h"
#include "platform/Error.h"
#include "preview/PreviewCaptureContext.h"
#include "preview/PreviewCaptureWait.h"

#include <cstdint>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <vector>

namespace morvex {

// Renders canvas items in fresh previews out of sight, never touching what
// the person sees: a PNG of one item, what its page reports, and one PNG of
// several items laid out as on the canvas. Every completion runs once, on the
// main loop. Main thread only.
class PreviewCaptureService {
  public:
    using PNGCompletion = std::function<void(Result<std::vector<std::uint8_t>>)>;
    using DiagnosticsCompletion = std::function<void(Result<nlohmann::json>)>;

    virtual ~PreviewCaptureService() = default;

    // `scale` is clamped to 0.1…2 and to the pixel limits; `crop` is in the
    // item's own points, origin at its top-left corner.
    virtual void screenshot(const CanvasNode& node, const PreviewCaptureContext& context, double scale,
                            const std::optional<CanvasRect>& crop,
                            const std::optional<PreviewCaptureWait>& wait, PNGCompletion done) = 0;
    // The page's diagnostics with "freshPreview", and "captureError" when
    // the page did not reach the requested state.
    virtual void diagnostics(const CanvasNode& node, const PreviewCaptureContext& context,
                             const PreviewCaptureWait& wait, DiagnosticsCompletion done) = 0;
    // The selected items of `nodes` (all of them for an empty selection) at
    // most one pixel per point, on grey where no item lies when there are several.
    virtual void exportPNG(const std::vector<CanvasNode>& nodes, const std::vector<Uuid>& selection,
                           const PreviewCaptureContext& context, PNGCompletion done) = 0;
};

} // namespace morvex
