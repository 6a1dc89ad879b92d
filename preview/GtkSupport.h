#pragma once

#include "canvas/CanvasInput.h"

#include <gtkmm.h>
#include <string_view>

namespace morvex {

// The held keys as the canvas names them: Command is Ctrl, Option is Alt,
// and the Mac's Control key is Super.
inline KeyModifiers keyModifiersOf(Gdk::ModifierType state) {
    auto held = [state](Gdk::ModifierType mask) { return (state & mask) == mask; };
    KeyModifiers modifiers;
    modifiers.shift = held(Gdk::ModifierType::SHIFT_MASK);
    modifiers.command = held(Gdk::ModifierType::CONTROL_MASK);
    modifiers.option = held(Gdk::ModifierType::ALT_MASK);
    modifiers.control = held(Gdk::ModifierType::SUPER_MASK);
    return modifiers;
}

// Adds a style sheet to the widget's display the first time it is asked for;
// `css` must be a string that lives as long as the program.
void installStylesOnce(Gtk::Widget& widget, std::string_view css);

} // namespace morvex
