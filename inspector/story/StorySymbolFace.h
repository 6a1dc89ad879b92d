#pragma once

#include <gtkmm/box.h>
#include <string_view>

namespace morvex {

// Appends `symbol` at `pointSize` to `box`, or `word` where the desktop's
// icon theme has no such symbol, so a button never shows an empty face.
void appendStorySymbolFace(Gtk::Box& box, std::string_view symbol, int pointSize, const char* word);

} // namespace morvex
