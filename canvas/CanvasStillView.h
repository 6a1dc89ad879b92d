#pragma once

#include "canvas/CanvasImages.h"
#include "canvas/CanvasSubview.h"

#include <memory>
#include <string>

namespace morvex {

// The still view of an item that is not shown live.
class CanvasStillView : public CanvasSubview {
  public:
    // The image shown, or none; also what a suspended live view shows.
    virtual std::shared_ptr<const StillImage> storedImage() const = 0;
    // Showing an image hides the placeholder; none clears it.
    virtual void setImage(std::shared_ptr<const StillImage> image) = 0;
    virtual void setFailed(bool failed) = 0;
    // Text shown while no image is present.
    virtual void setPlaceholder(std::string text) = 0;
    // Pixel limit of the last HTML capture.
    double lastHTMLCaptureLimit = 0;
};

} // namespace morvex
