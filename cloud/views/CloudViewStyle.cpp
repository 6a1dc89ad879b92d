/*
 * Holds the CSS for the cloud sheet and the save badge and installs it for the default display.
 * The rules are scoped by classes that the widgets put on themselves, so other parts of the window
 * keep their look. Both widgets call the installer in their constructors, and calls after the
 * first successful one do nothing.
 */
#include "cloud/views/CloudViewStyle.h"

#include <gdkmm/display.h>
#include <gtkmm/cssprovider.h>
#include <gtkmm/stylecontext.h>

namespace morvex {

namespace {

// Sizes are in points of the design, one pixel each. The sheet is dark
// whatever the desktop's appearance, so its colours are given outright.
constexpr const char* kCloudCss = R"css(
.morvex-cloud-sheet {
    background-color: rgb(36, 36, 36);
    color: rgba(255, 255, 255, 0.88);
    padding: 24px;
    font-size: 13px;
}
.morvex-cloud-sheet .sheet-title { font-size: 17px; font-weight: 600; }
.morvex-cloud-sheet .secondary { color: rgba(255, 255, 255, 0.55); }
.morvex-cloud-sheet .small { font-size: 11px; }
.morvex-cloud-sheet .regular { font-size: 12px; }
.morvex-cloud-sheet .message { color: rgb(255, 159, 10); font-size: 12px; }
.morvex-cloud-sheet .action {
    min-height: 28px;
    border-radius: 6px;
    background-color: rgba(255, 255, 255, 0.08);
    border: 1px solid rgba(255, 255, 255, 0.12);
    font-size: 12px;
    font-weight: 500;
}
.morvex-cloud-sheet .plain {
    background: none;
    border: none;
    box-shadow: none;
    padding: 0 2px;
    min-height: 0;
    color: rgba(255, 255, 255, 0.88);
}
.morvex-cloud-sheet .file-entry { padding: 10px; }
.morvex-cloud-sheet entry { font-size: 12px; }
.morvex-cloud-status { font-size: 11px; padding-left: 10px; padding-right: 10px; }
.morvex-cloud-status .saving { color: rgba(255, 255, 255, 0.55); }
.morvex-cloud-status .not-saved { color: rgb(255, 159, 10); }
.morvex-cloud-status button { background: none; border: none; box-shadow: none; padding: 0; min-height: 0; }
.morvex-cloud-status-popover contents { padding: 16px; }
.morvex-cloud-status-popover .error-text { font-size: 12px; }
)css";

} // namespace

void installCloudViewStyle() {
    static bool installed = false;
    auto display = Gdk::Display::get_default();
    // Without a display the flag stays false, so a later call tries again. The flag has no lock,
    // so calls belong on the GTK thread.
    if (installed || !display) return;
    installed = true;
    auto provider = Gtk::CssProvider::create();
    provider->load_from_data(kCloudCss);
    // The display keeps its own reference to the provider. Application priority places these rules
    // above the theme's but below the user's own style sheet.
    Gtk::StyleContext::add_provider_for_display(display, provider, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
}

} // namespace morvex
