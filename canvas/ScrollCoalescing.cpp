/*
 * Merges each scroll step into the newest waiting move when both are of the same kind, and hands
 * over the whole queue at once.
 */
#include "canvas/ScrollCoalescing.h"

#include <utility>

namespace morvex {

bool ScrollCoalescing::add(const ScrollInput& step) {
    bool waiting = !m_moves.empty();
    if (waiting) {
        ScrollInput& last = m_moves.back();
        // Only the newest move is compared, since merging into an earlier one would reorder the
        // steps.
        if (last.wheelSteps == step.wheelSteps && last.modifiers == step.modifiers) {
            last.dx += step.dx;
            last.dy += step.dy;
            // A zoom keeps to where the pointer is now.
            last.location = step.location;
            return true;
        }
    }
    m_moves.push_back(step);
    return waiting;
}

std::vector<ScrollInput> ScrollCoalescing::take() {
    return std::exchange(m_moves, {});
}

} // namespace morvex
