/*
 * Plain arithmetic for an artboard's scaling and a frame's chrome: sizes and state go in,
 * rectangles come out, and nothing is kept between calls. The chrome takes its band height from
 * `titleBand`, so the content and its handles move up together when the band is 0.
 */
#include "preview/ArtboardGeometry.h"

#include <algorithm>

namespace morvex {

ScaleHostGeometry scaleHostGeometry(CanvasSize logicalSize, double zoomScale, double pageZoom) {
    return {{logicalSize.width * zoomScale, logicalSize.height * zoomScale},
            {logicalSize.width * pageZoom, logicalSize.height * pageZoom},
            pageZoom};
}

double titleBand(bool looseLayer, bool presentationPreview) {
    return looseLayer || presentationPreview ? 0 : kFrameTitleBand;
}

FrameChromeLayout frameChromeLayout(const FrameChromeState& state) {
    FrameChromeLayout layout;
    bool bare = state.looseLayer || state.presentationPreview;
    double width = state.bounds.width;
    double band = titleBand(state.looseLayer, state.presentationPreview);
    double content = std::max(0.0, state.bounds.height - band);
    layout.titleVisible = !bare;
    layout.buttonsVisible = !bare && state.selected;

    double icon = state.hasSecondaryIcon ? 38 : 18;
    layout.titleIcon = {0, -1, icon, 18};
    // Room is kept for both buttons: at width 200 with an 18 icon, the label starts at 23 and ends
    // by 150, `copyReference` sits at 154 and `play` at 178, ending at 196.
    layout.titleLabel = {icon + 5, 0, std::min(std::max(0.0, width - icon - 55), state.fittedLabelWidth), 20};
    double labelEnd = layout.titleLabel.x + layout.titleLabel.width;
    layout.copyReference = {std::min(std::max(0.0, width - 46), labelEnd + 4), -1, 18, 18};
    layout.play = {layout.copyReference.x + 18 + 6, -1, 18, 18};
    layout.contentClip = {0, band, width, content};
    layout.cornerHandles = {CanvasRect{-4, band - 4, 8, 8}, CanvasRect{width - 4, band - 4, 8, 8},
                            CanvasRect{width - 4, band + content - 4, 8, 8},
                            CanvasRect{-4, band + content - 4, 8, 8}};
    return layout;
}

} // namespace morvex
