/*
 * Adds a symbol image to a box, with a dim word after it when the image comes back hidden.
 */
#include "inspector/story/StorySymbolFace.h"

#include "inspector/SymbolImage.h"

#include <gtkmm/image.h>
#include <gtkmm/label.h>

namespace morvex {

void appendStorySymbolFace(Gtk::Box& box, std::string_view symbol, int pointSize, const char* word) {
    auto* image = makeSymbolImage(symbol, pointSize);
    box.append(*image);
    // The hidden image stays in the box but takes up no room.
    if (image->get_visible()) return;
    auto* label = Gtk::make_managed<Gtk::Label>(word);
    label->add_css_class("dim-label");
    box.append(*label);
}

} // namespace morvex
