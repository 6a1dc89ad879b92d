#pragma once

#include <gdkmm/rgba.h>

namespace morvex {

// The one palette of every sidebar and inspector: light text and lines at
// graded opacities over a near-black panel, the same whatever the desktop's
// appearance. Only the accent and the warning colour are the desktop's.
struct InspectorStyle {
    static Gdk::RGBA panel();
    static Gdk::RGBA well();
    static Gdk::RGBA line();
    static Gdk::RGBA label();
    static Gdk::RGBA value();
    static Gdk::RGBA warning();
    static Gdk::RGBA accent();

    // Adds the kit's stylesheet to the default display; later calls do nothing.
    static void install();

    // Forces the kit's dark palette on a subtree (text, entries, popovers).
    static constexpr const char* kDarkScheme = "inspector-dark";
    // The kit's secondary and primary text colours, for labels of callers.
    static constexpr const char* kLabelText = "inspector-label-text";
    static constexpr const char* kValueText = "inspector-value-text";
    static constexpr const char* kWarningText = "inspector-warning-text";
    // A full-width line 1 px high in the line colour.
    static constexpr const char* kDivider = "inspector-divider";
};

} // namespace morvex
