/*
 * Turns modifier keys into step sizes and a drag into a value: from 5, dragging 2.5 points with
 * Shift gives 5 + 3 * 10 = 35.
 */
#include "inspector/values/ScrubStep.h"

#include <cmath>

namespace morvex {

double scrubStep(StepModifiers modifiers) {
    if (modifiers.shift) return 10;
    if (modifiers.alt) return 0.1;
    return 1;
}

double scrubbedValue(double start, double translationX, StepModifiers modifiers) {
    // std::round takes halves away from zero.
    return start + std::round(translationX) * scrubStep(modifiers);
}

double arrowStep(StepModifiers modifiers) {
    return modifiers.shift ? 10 : 1;
}

} // namespace morvex
