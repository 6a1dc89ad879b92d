#pragma once

namespace morvex {

// The modifier keys held while a number is stepped or scrubbed.
struct StepModifiers {
    bool shift = false;
    bool alt = false;
};

// Value change per point of a scrub: 10 with Shift, else 0.1 with Alt, else 1.
double scrubStep(StepModifiers modifiers);

// The value a scrub that began at `start` has reached after `translationX`
// points. The modifiers scale the whole drag, so pressing one mid-drag
// rescales the distance already travelled; the distance is rounded to whole
// points, halves away from zero.
double scrubbedValue(double start, double translationX, StepModifiers modifiers);

// Change of one arrow-key press: 10 with Shift, else 1 (Alt changes nothing).
double arrowStep(StepModifiers modifiers);

} // namespace morvex
