#pragma once

#include "canvas/CanvasInput.h"

#include <optional>
#include <vector>

namespace morvex {

// The wheel and touchpad steps that arrived since the last frame, as few
// moves as keep their meaning: a spinning wheel sends far more steps than
// the display shows frames, and moving the camera once per step let the
// steps of a busy canvas crowd out its painting. Steps of the same kind
// (notches or points, the same keys held) add up; a step of another kind
// starts a move of its own, after the ones before it.
class ScrollCoalescing {
  public:
    // Whether moves were waiting already (then the frame that takes them is asked for).
    bool add(const ScrollInput& step);
    // The moves in the order their steps came, forgetting them.
    std::vector<ScrollInput> take();
    bool empty() const { return m_moves.empty(); }

  private:
    std::vector<ScrollInput> m_moves;
};

} // namespace morvex
