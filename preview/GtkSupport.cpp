/*
 * Registers a style sheet with a display, remembering which ones were added.
 */
#include "preview/GtkSupport.h"

#include <set>

namespace morvex {

void installStylesOnce(Gtk::Widget& widget, std::string_view css) {
    static std::set<const char*> installed;
    // Keyed by the address of the text, not its content: equal strings at two addresses load
    // twice.
    if (!installed.insert(css.data()).second) return;
    auto provider = Gtk::CssProvider::create();
    provider->load_from_data(std::string(css));
    Gtk::StyleContext::add_provider_for_display(widget.get_display(), provider,
                                                GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
}

} // namespace morvex
