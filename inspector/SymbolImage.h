#pragma once

#include <gtkmm/image.h>
#include <string_view>

namespace morvex {

// Shows `symbol` at `pointSize`; a symbol without an icon leaves the image
// empty and hidden, never a placeholder.
void setSymbol(Gtk::Image& image, std::string_view symbol, int pointSize);

// A managed image of `symbol`, empty and hidden when the symbol has no icon.
Gtk::Image* makeSymbolImage(std::string_view symbol, int pointSize);

} // namespace morvex
