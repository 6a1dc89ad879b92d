#include "inspector/WidgetTooltip.h"

#include <gtk/gtk.h>
#include <string>

namespace morvex {

void setTooltipWhenChanged(Gtk::Widget& widget, std::string_view text) {
    // GTK keeps an empty text as none.
    const char* shown = gtk_widget_get_tooltip_text(widget.gobj());
    if (std::string_view(shown ? shown : "") == text) return;
    gtk_widget_set_tooltip_text(widget.gobj(), std::string(text).c_str());
}

} // namespace morvex
