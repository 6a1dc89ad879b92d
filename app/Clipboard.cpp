#include "app/Clipboard.h"

#include <gdkmm/clipboard.h>
#include <gdkmm/display.h>

namespace morvex {

void copyToClipboard(const std::string& text) {
    auto display = Gdk::Display::get_default();
    if (!display) return;
    display->get_clipboard()->set_text(text);
}

} // namespace morvex
