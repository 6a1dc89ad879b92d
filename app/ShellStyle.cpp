#include "app/ShellStyle.h"

#include <gdkmm/display.h>
#include <gtkmm/cssprovider.h>
#include <gtkmm/settings.h>
#include <gtkmm/stylecontext.h>

namespace morvex {

namespace {

// The strip is an opaque grey of 0.115 white; text and tints are white at the
// opacities the shell uses: 0.7 by default, 0.95 on the tab in front, 0.58 on
// the others; 0.075 behind the tab in front, 0.09 between tabs and 0.12 under the strip.
constexpr const char* kShellCss = R"css(
.morvex-menu-row, .morvex-tabstrip { background-color: rgb(29, 29, 29); }
.morvex-menu-row { color: rgba(255, 255, 255, 0.7); }
.morvex-menu-row popovermenubar { background: none; }
.morvex-tabstrip {
    color: rgba(255, 255, 255, 0.7);
    min-height: 42px;
    border-bottom: 1px solid rgba(255, 255, 255, 0.12);
}
.morvex-tabstrip button {
    background: none;
    border: none;
    border-radius: 0;
    box-shadow: none;
    outline: none;
    min-height: 0;
    min-width: 0;
    padding: 0;
    color: inherit;
}
.morvex-tabstrip button:hover { background-color: rgba(255, 255, 255, 0.04); }
.morvex-tabstrip .home { padding: 0 14px; min-height: 41px; font-size: 12px; font-weight: 500; }
.morvex-tabstrip .home.active { background-color: rgba(255, 255, 255, 0.075); }
.morvex-tabstrip .new-tab { min-width: 38px; min-height: 40px; }
.morvex-tab {
    color: rgba(255, 255, 255, 0.58);
    min-height: 41px;
    border-right: 1px solid rgba(255, 255, 255, 0.09);
}
.morvex-tab.active { color: rgba(255, 255, 255, 0.95); background-color: rgba(255, 255, 255, 0.075); }
.morvex-tab .tab-body { padding-left: 14px; padding-right: 10px; }
.morvex-tab .tab-title { font-size: 12px; font-weight: 400; }
.morvex-tab.active .tab-title { font-weight: 500; }
.morvex-tab .tab-icon { -gtk-icon-size: 12px; }
.morvex-tab .tab-close { min-width: 28px; min-height: 40px; -gtk-icon-size: 10px; }
.morvex-document-page { background-color: rgb(36, 36, 36); color: rgba(255, 255, 255, 0.88); }
/* No background of its own for the shell: the canvas under its panels paints every pixel of it, and a
   software renderer would fill the whole window once more at every frame. */
.morvex-side-panel-frame { background-color: rgb(38, 38, 38); }
/* The edge line is an inset shadow: a border would make the panel wider than its 285 px. */
.morvex-side-panel.library .morvex-side-panel-frame {
    box-shadow: inset -1px 0 rgba(255, 255, 255, 0.08), 3px 0 12px rgba(0, 0, 0, 0.12);
}
.morvex-side-panel.inspector .morvex-side-panel-frame {
    box-shadow: inset 1px 0 rgba(255, 255, 255, 0.08), -3px 0 12px rgba(0, 0, 0, 0.12);
}
.morvex-reopen-panel {
    color: rgba(255, 255, 255, 0.85);
    background-color: rgba(58, 58, 58, 0.72);
    border: none;
    border-radius: 8px;
    box-shadow: none;
    padding: 8px;
    min-width: 0;
    min-height: 0;
    -gtk-icon-size: 13px;
}
.morvex-reopen-panel:hover { background-color: rgba(72, 72, 72, 0.85); }
.morvex-command-bar-button {
    color: rgba(255, 255, 255, 0.78);
    background-color: rgba(58, 58, 58, 0.72);
    border: none;
    border-radius: 7px;
    box-shadow: none;
    padding: 6px 9px;
    min-width: 0;
    min-height: 0;
    font-size: 11px;
    font-weight: 600;
}
.morvex-command-bar-button:hover { background-color: rgba(72, 72, 72, 0.85); }
.morvex-update-card {
    background-color: rgb(38, 38, 38);
    border: 1px solid rgba(255, 255, 255, 0.1);
    border-radius: 14px;
    box-shadow: 0 6px 18px rgba(0, 0, 0, 0.25);
    padding: 20px;
    margin: 20px;
}
.morvex-update-tile { background-color: rgba(255, 255, 255, 0.08); border-radius: 9px; }
.morvex-update-title { font-size: 17px; font-weight: 600; }
.morvex-update-message { font-size: 14px; color: rgba(255, 255, 255, 0.6); }
.morvex-opening-backdrop { background-color: rgba(0, 0, 0, 0.35); }
.morvex-update-strip-button { font-size: 12px; font-weight: 500; margin-right: 12px; }
/* Without a compositing window manager the theme draws the window's frame as
   two inset shadows over the whole window, which a software renderer shades
   anew at every frame of a canvas pan; a border draws the same edge at a
   fraction of the cost. */
window.solid-csd { box-shadow: none; border: 1px solid rgb(27, 27, 27); padding: 3px; }
)css";

} // namespace

void installShellStyle() {
    static bool installed = false;
    auto display = Gdk::Display::get_default();
    if (installed || !display) return;
    installed = true;
    // The windows are dark whatever the desktop prefers. GTK's own dark
    // preference is not the way: web views take it as the page's preferred
    // colour scheme, and previews follow the desktop's. So the theme's dark
    // variant is laid over the theme instead, rule for rule (GTK gives the
    // theme the priority of the settings).
    auto dark = Gtk::CssProvider::create();
    Glib::ustring theme = "Adwaita";
    if (auto settings = Gtk::Settings::get_for_display(display))
        if (Glib::ustring name = settings->property_gtk_theme_name(); !name.empty()) theme = name;
    dark->load_named(theme, "dark");
    Gtk::StyleContext::add_provider_for_display(display, dark, GTK_STYLE_PROVIDER_PRIORITY_SETTINGS + 1);
    auto provider = Gtk::CssProvider::create();
    provider->load_from_data(kShellCss);
    Gtk::StyleContext::add_provider_for_display(display, provider, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
}

} // namespace morvex
