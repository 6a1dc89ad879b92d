/*
 * Turns a symbol name into a themed icon on a GTK image, for an existing image or a new managed
 * one.
 */
#include "inspector/SymbolImage.h"

#include "platform/SymbolIcons.h"

namespace morvex {

void setSymbol(Gtk::Image& image, std::string_view symbol, int pointSize) {
    image.set_pixel_size(pointSize);
    if (auto icon = symbolIconName(symbol)) {
        image.set_from_icon_name(*icon);
        // An earlier symbol without an icon may have hidden the image.
        image.set_visible(true);
    } else {
        image.clear();
        image.set_visible(false);
    }
}

Gtk::Image* makeSymbolImage(std::string_view symbol, int pointSize) {
    auto* image = Gtk::make_managed<Gtk::Image>();
    setSymbol(*image, symbol, pointSize);
    return image;
}

} // namespace morvex
