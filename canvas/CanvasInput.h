#pragma once

#include "document/CanvasGeometry.h"

#include <string>

namespace morvex {

// Held modifiers in the canvas's own terms. On Linux Command is Ctrl and
// Option is Alt; the rarely used Control of the original keyboard is Super.
struct KeyModifiers {
    bool shift = false;
    bool control = false;
    bool option = false;
    bool command = false;

    friend bool operator==(const KeyModifiers&, const KeyModifiers&) = default;
};

// Keys the canvas recognises by position rather than by character.
enum class KeyCode {
    other,
    leftArrow,
    rightArrow,
    upArrow,
    downArrow,
    escape,
    tab,
    deleteBackward,
    deleteForward,
    returnKey,
    keypadEnter,
    space,
    f2
};

struct KeyInput {
    KeyCode code = KeyCode::other;
    // What the key types with no modifier held, lower-cased.
    std::string characters;
    KeyModifiers modifiers;
};

// One scroll step, in GDK's directions: positive dy moves the content up
// (towards what lies below), positive dx towards what lies right.
struct ScrollInput {
    double dx = 0;
    double dy = 0;
    // Wheel notches rather than surface points.
    bool wheelSteps = false;
    KeyModifiers modifiers;
    // The pointer, in view coordinates (origin bottom-left, y up).
    CanvasPoint location;
};

// View points moved by one wheel notch, since a notch carries no distance.
inline constexpr double kWheelStepPoints = 24;

} // namespace morvex
