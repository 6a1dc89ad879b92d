/*
 * Turns one or two symbol names into a GTK icon widget. Both names go through the same lookup, and
 * its outcome picks the result: null, a single image, or a box of two images. Whichever widget is
 * built gets the optional accessible label on its outermost level.
 */
#include "preview/CanvasTitleIcon.h"

#include "platform/SymbolIcons.h"

#include <gtkmm/box.h>
#include <gtkmm/image.h>

namespace morvex {

std::optional<std::string> CanvasTitleIcon::iconName(std::string_view symbol) {
    return symbolIconName(symbol);
}

Gtk::Widget* CanvasTitleIcon::image(std::string_view symbol, std::optional<std::string_view> secondary,
                                    const std::optional<std::string>& description) {
    auto primaryIcon = iconName(symbol);
    if (!primaryIcon) return nullptr;
    auto secondaryIcon = secondary ? iconName(*secondary) : std::nullopt;
    auto describe = [&description](Gtk::Widget& widget) {
        // The trailing -1 ends the variadic property list; GTK would read past the arguments
        // without it.
        if (description)
            gtk_accessible_update_property(GTK_ACCESSIBLE(widget.gobj()), GTK_ACCESSIBLE_PROPERTY_LABEL,
                                           description->c_str(), -1);
    };
    if (!secondaryIcon) {
        auto* single = Gtk::make_managed<Gtk::Image>();
        single->set_from_icon_name(*primaryIcon);
        single->set_pixel_size(kPointSize);
        describe(*single);
        return single;
    }
    auto* pair = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, kPairGap);
    for (const std::string& icon : {*primaryIcon, *secondaryIcon}) {
        auto* slot = Gtk::make_managed<Gtk::Image>();
        slot->set_from_icon_name(icon);
        slot->set_pixel_size(kPairSlot);
        slot->set_size_request(kPairSlot, kPairSlot);
        pair->append(*slot);
    }
    pair->set_size_request(2 * kPairSlot + kPairGap, kPairSlot);
    // Start alignment keeps a larger parent from stretching the box beyond its requested size.
    pair->set_halign(Gtk::Align::START);
    pair->set_valign(Gtk::Align::START);
    describe(*pair);
    return pair;
}

} // namespace morvex
