#pragma once

#include "canvas/CanvasFrameView.h"
#include "document/CanvasGeometry.h"

#include <functional>
#include <memory>

namespace morvex {

// Shows a played item over the dimmed canvas, in a view of its own that
// takes the pointer and the keyboard. The canvas widget implements it; the
// display-free canvas decides when to play and what.
class CanvasPlayPresenter {
  public:
    virtual ~CanvasPlayPresenter() = default;

    // The canvas is in a window that has room for the play overlay.
    virtual bool canPresentPlay() const = 0;
    // Lays `view` (made by the canvas surface, at the item's `size` in
    // points) over the canvas and gives it the keyboard; `onDismiss` runs
    // when the backdrop around it is clicked. Replaces a view shown before.
    virtual void presentPlay(std::shared_ptr<CanvasFrameView> view, CanvasSize size,
                             std::function<void()> onDismiss) = 0;
    // Takes the overlay and its view away; nothing when none is shown.
    virtual void dismissPlay() = 0;
};

} // namespace morvex
