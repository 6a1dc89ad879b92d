/*
 * Holds the look of the inspector widgets in two forms: one GTK style sheet matched by CSS class,
 * and its base colours as Gdk::RGBA values for C++ code. Widgets add class names and call install,
 * which registers the sheet for the whole display, so it does not matter which widget comes first.
 * The two forms are written out separately; a colour changed in one must be changed in the other
 * to stay equal.
 */
#include "inspector/InspectorStyle.h"

#include <gdkmm/display.h>
#include <gtkmm/cssprovider.h>
#include <gtkmm/stylecontext.h>

namespace morvex {
namespace {

// GNOME's default accent and its orange; GTK 4 names no system accent of its own.
constexpr const char* kInspectorStyleSheet = R"(
.inspector-dark, .sidebar-panel { color: rgba(255, 255, 255, 0.88); }
.inspector-dark popover > contents, popover.inspector-dark > contents {
  background-color: rgb(45, 45, 45); color: rgba(255, 255, 255, 0.88);
}
.inspector-label-text { color: rgba(255, 255, 255, 0.46); }
.inspector-value-text { color: rgba(255, 255, 255, 0.88); }
.inspector-warning-text { color: rgba(255, 120, 0, 0.95); }
textview.design-source-editor, textview.design-source-editor > text { background: transparent; font-size: 11px; }
.inspector-divider { min-height: 1px; background-color: rgba(255, 255, 255, 0.075); }

.sidebar-panel { background-color: rgb(38, 38, 38); }
.sidebar-panel scrolledwindow, .sidebar-panel viewport { background: none; }
.inspector-panel { font-size: 11px; }

.inspector-surface {
  min-height: 26px; padding-top: 0; padding-bottom: 0;
  background-color: rgba(255, 255, 255, 0.055);
  border: 1px solid rgba(255, 255, 255, 0.065); border-radius: 6px;
  box-shadow: none; outline: none;
}
.inspector-surface.grows { min-height: 26px; }
.inspector-surface:hover { border-color: rgba(255, 255, 255, 0.14); }
.inspector-surface:focus-within { border-color: rgba(53, 132, 228, 0.8); }

.sidebar-tree-row { min-height: 28px; font-size: 12px; border-radius: 5px; background: none; }
.sidebar-tree-row.nested { min-height: 25px; font-size: 11px; border-radius: 4px; }
.sidebar-tree-row:hover { background-color: rgba(53, 132, 228, 0.08); }
.sidebar-tree-row:selected { background-color: rgba(53, 132, 228, 0.18); }

.inspector-header { min-height: 43px; padding: 0 14px; }
.inspector-header .inspector-header-symbol { color: rgba(255, 255, 255, 0.46); }
.inspector-header .inspector-header-title { font-size: 13px; font-weight: 500; color: rgba(255, 255, 255, 0.88); }

/* The outline lies inside the 3 px padding, as the tabs sit 3 px in. */
.sidebar-tabs {
  padding: 2px; border-radius: 8px; background-color: rgba(0, 0, 0, 0.16);
  border: 1px solid rgba(255, 255, 255, 0.075);
}
.sidebar-tabs > button.sidebar-tab {
  min-height: 26px; padding: 0 4px; border: none; border-radius: 5px; background: none; box-shadow: none;
  font-size: 12px; font-weight: 500; color: rgba(255, 255, 255, 0.46);
}
.sidebar-tabs > button.sidebar-tab:selected { background-color: rgba(255, 255, 255, 0.11); color: rgba(255, 255, 255, 0.88); }

.sidebar-search { padding-left: 8px; padding-right: 8px; }
.sidebar-search .sidebar-search-icon { color: rgba(255, 255, 255, 0.46); }
.sidebar-search entry, .sidebar-search entry:focus-within {
  min-height: 0; padding: 0; border: none; background: none; box-shadow: none; outline: none;
  font-size: 12px; color: rgba(255, 255, 255, 0.88);
}

.inspector-section-header { min-height: 36px; color: rgba(255, 255, 255, 0.88); }
.inspector-section-title-row { min-height: 36px; }
button.inspector-section-button, button.inspector-disclosure-button {
  padding: 0; margin: 0; border: none; background: none; box-shadow: none; outline: none;
  color: inherit; font-weight: inherit;
}
.inspector-section-title { font-size: 12px; font-weight: 500; }
.inspector-section-count, .inspector-section-none, .inspector-disclosure-badge {
  font-size: 10px; color: rgba(255, 255, 255, 0.46);
}
.inspector-chevron { color: rgba(255, 255, 255, 0.46); -gtk-icon-transform: none; }
.inspector-section-button.collapsed .inspector-chevron { -gtk-icon-transform: rotate(-90deg); }
.inspector-disclosure-button.expanded .inspector-chevron { -gtk-icon-transform: rotate(90deg); }
.inspector-disclosure-button { min-height: 28px; }
.inspector-disclosure-title { font-weight: 500; }
.inspector-detail-row.divider { box-shadow: inset 0 -1px rgba(255, 255, 255, 0.075); }

button.inspector-action-button { font-size: 12px; font-weight: 500; color: rgba(255, 255, 255, 0.88); }

button.inspector-icon-button {
  min-width: 26px; min-height: 26px; padding: 0; margin: 0; border: none; border-radius: 5px;
  background: none; box-shadow: none; color: rgba(255, 255, 255, 0.46);
}
button.inspector-icon-button:hover { background-color: rgba(255, 255, 255, 0.055); }
button.inspector-icon-button:selected { background-color: rgba(255, 255, 255, 0.12); color: rgba(255, 255, 255, 0.88); }

.inspector-menu-label { font-size: 11px; padding: 0 8px; }
.inspector-menu-label .inspector-menu-leading { color: rgba(255, 255, 255, 0.46); }
.inspector-menu-label .inspector-menu-value { color: rgba(255, 255, 255, 0.88); }
menubutton.inspector-menu > button { padding: 0; border: none; background: none; box-shadow: none; min-height: 26px; }
.inspector-menu-item { padding: 2px 8px; min-height: 22px; }

.inspector-field.chrome { padding: 0 8px; }
.inspector-field.bare { padding: 0 2px; }
.inspector-field .inspector-field-caption { font-size: 11px; }
.inspector-field .inspector-field-suffix { font-size: 10px; }
.inspector-field entry.inspector-field-entry, .inspector-field entry.inspector-field-entry:focus-within {
  min-height: 0; padding: 0; border: none; background: none; box-shadow: none; outline: none;
  font-size: 12px; font-feature-settings: "tnum"; color: rgba(255, 255, 255, 0.88);
}
.inspector-color-row { padding: 0 7px; }
button.inspector-color-swatch, button.inspector-menu-face {
  padding: 0; margin: 0; min-width: 0; border: none; background: none; box-shadow: none;
}
button.inspector-searchable-row {
  padding: 0 8px; border: none; border-radius: 5px; background: none; box-shadow: none; font-weight: normal;
}
button.inspector-searchable-row.highlighted { background-color: rgba(255, 255, 255, 0.055); }
.inspector-searchable-list { background: none; }
.inspector-color-popover > contents { padding: 10px; }

.status-notice {
  padding: 8px 14px; font-size: 11px; background-color: rgba(255, 120, 0, 0.076);
  box-shadow: inset 0 -1px rgba(255, 255, 255, 0.075);
}
.status-notice .status-notice-symbol { color: rgba(255, 120, 0, 0.95); }
.status-notice .status-notice-title { color: rgba(255, 255, 255, 0.88); }
.status-notice button {
  min-height: 22px; padding: 0 8px; border-radius: 5px; font-size: 11px;
  background: rgba(255, 255, 255, 0.055); border: 1px solid rgba(255, 255, 255, 0.065); box-shadow: none;
  color: rgba(255, 255, 255, 0.88);
}
.status-notice button:disabled { color: rgba(255, 255, 255, 0.3); }
.status-badge {
  font-size: 10px; font-weight: 600; color: rgba(255, 120, 0, 0.95);
  padding: 3px 7px; border-radius: 4px; background-color: rgba(255, 120, 0, 0.152);
}
)";

} // namespace

// 0.15 * 255 is 38.25, the rgb(38, 38, 38) that .sidebar-panel uses as its background.
Gdk::RGBA InspectorStyle::panel() {
    return Gdk::RGBA(0.15, 0.15, 0.15, 1.0);
}

Gdk::RGBA InspectorStyle::well() {
    return Gdk::RGBA(1.0, 1.0, 1.0, 0.055);
}

// Matches .inspector-divider and the hairlines in the sheet; over the panel it comes to about 54
// per channel, a little brighter than the 50 of well().
Gdk::RGBA InspectorStyle::line() {
    return Gdk::RGBA(1.0, 1.0, 1.0, 0.075);
}

// Dim text for names, counts and chevrons, about 138 per channel over the panel, so it recedes
// behind value().
Gdk::RGBA InspectorStyle::label() {
    return Gdk::RGBA(1.0, 1.0, 1.0, 0.46);
}

// Main text, about 229 per channel over the panel. The sheet repeats the alpha of 0.88 in many
// rules, which have to change along with this one.
Gdk::RGBA InspectorStyle::value() {
    return Gdk::RGBA(1.0, 1.0, 1.0, 0.88);
}

// The orange rgba(255, 120, 0, 0.95) of .inspector-warning-text. The notice and badge backgrounds
// use the same hue at 0.076 and 0.152, which is 8% and 16% of 0.95.
Gdk::RGBA InspectorStyle::warning() {
    return Gdk::RGBA(1.0, 120.0 / 255.0, 0.0, 0.95);
}

// The opaque form of the sheet's 53, 132, 228, which appears there at lower alphas: 0.8 for a
// focused surface's border, 0.18 for a selected tree row and 0.08 for a hovered one.
Gdk::RGBA InspectorStyle::accent() {
    return Gdk::RGBA(53.0 / 255.0, 132.0 / 255.0, 228.0 / 255.0, 1.0);
}

// Can be called from any widget constructor, since after the first success it returns at once. The
// flag is per process, so the sheet goes to the display that was the default at that time. It has
// no lock and belongs on GTK's main thread.
void InspectorStyle::install() {
    static bool installed = false;
    if (installed) return;
    auto display = Gdk::Display::get_default();
    // Without a display there is nothing to register with; the flag stays false, so a later call
    // tries again.
    if (!display) return;
    auto provider = Gtk::CssProvider::create();
    provider->load_from_data(kInspectorStyleSheet);
    // Application priority places these rules above the theme and below the user's own style
    // sheet.
    Gtk::StyleContext::add_provider_for_display(display, provider, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    installed = true;
}

} // namespace morvex
