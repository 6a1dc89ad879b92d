#pragma once

#include "document/CanvasGeometry.h"
#include "platform/Uuid.h"

#include <optional>
#include <vector>

namespace morvex {

// The one frame that dominates the viewport, with hysteresis so the choice
// does not flicker while the camera pans.
struct DominantFramePolicy {
    struct Frame {
        Uuid id;
        CanvasRect rect;
    };

    // Of the frames covering at least a quarter of the viewport, the one
    // covering most (counted 1.25 times when it holds the viewport's centre;
    // the earlier one on a tie). `current` stays while it qualifies and is not
    // beaten by more than 1.2 times. None for a viewport without area.
    static std::optional<Uuid> winner(const std::vector<Frame>& frames, const CanvasRect& viewport,
                                      const std::optional<Uuid>& current);
};

} // namespace morvex
