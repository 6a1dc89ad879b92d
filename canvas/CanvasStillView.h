#pragma once

#include "canvas/CanvasImages.h"
#include "canvas/CanvasSubview.h"
#include "canvas/StillBitmapSize.h"
#include "preview/FrameMenu.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace morvex {

// The still view of an item that is not shown live: the item's title strip,
// its icons, the selection ring and either an image of the item or a
// placeholder text. The image is kept within a pixel limit the canvas sets,
// so the memory a still holds is bounded and known (`pixelBytes`).
class CanvasStillView : public CanvasSubview {
  public:
    // The longer side, in pixels, an image gets by default.
    static constexpr double kDefaultMaximumPixelDimension = 640;

    // The image shown, or none; also what a suspended live view shows.
    virtual std::shared_ptr<const StillImage> storedImage() const = 0;
    // Asked of every still at each pass: without a copy of the image's handle.
    virtual bool hasStoredImage() const { return storedImage() != nullptr; }
    // Showing an image hides the placeholder; none clears it. A larger image
    // is redrawn into a private copy at most `maximumPixelDimension()` on its
    // longer side; the same image object set twice is not redrawn.
    virtual void setImage(std::shared_ptr<const StillImage> image) = 0;
    // Shows a capture taken for `limit` pixels; one redrawn down to the
    // still's own limit counts as captured for that.
    void showCapture(std::shared_ptr<const StillImage> image, double limit) {
        double kept = maximumPixelDimension();
        capturedPixelLimit = isUsablePixelLimit(kept) ? std::min(limit, kept) : limit;
        setImage(std::move(image));
    }
    virtual bool isFailed() const = 0;
    virtual void setFailed(bool failed) = 0;
    // Text shown while no image is present.
    virtual void setPlaceholder(std::string text) = 0;
    virtual void setTitle(std::string title) = 0;
    // Symbols of the title icon, by the names `CanvasTitleIcon` knows.
    virtual void setIconSymbols(std::string symbol, std::optional<std::string> secondary) = 0;
    virtual void setSelected(bool selected) = 0;

    // The largest longer side, in pixels, an image may have when it is set.
    virtual double maximumPixelDimension() const = 0;
    virtual void setMaximumPixelDimension(double limit) = 0;
    // Lowers the limit and redraws a larger image at it, lowering
    // `capturedPixelLimit` with it; raising never enlarges what is shown.
    virtual void limitPixelDimension(double limit) = 0;
    // The longer side of the image shown, 0 without one.
    virtual int imageMaximumPixelDimension() const = 0;
    // Bytes of the bitmap shown, 0 without one.
    virtual std::size_t pixelBytes() const = 0;

    // The pixel limit the picture shown was captured for, which may be more
    // than its size: a capture keeps the pixels a small page drew. 0 when
    // not known, as for a picture from the snapshot store.
    double capturedPixelLimit = 0;
    // The longer side of the still's picture while that waits on disk, away
    // from memory (then no image is shown); 0 when none waits there.
    int spilledPixelDimension = 0;
    // What the item held when the still last started afresh (`storedPictureFingerprint`); 0 when not known.
    std::uint64_t pictureFingerprint = 0;
    // A press anywhere but on a title-icon menu, at a point in the canvas
    // view's coordinates (origin bottom-left, y up).
    std::function<void(CanvasPoint)> onMouseDown;
    // An accessibility press.
    std::function<void()> onActivate;
    // The entries of the title icon's menu, also the still's context menu;
    // none or an empty list offers no menu, and the press goes to
    // `onMouseDown` instead.
    std::function<std::vector<FrameMenuEntry>()> onMenu;
    std::function<void(FrameMenuAction)> onMenuAction;
};

} // namespace morvex
