/*
 * Supplies the sidebar's stylesheet and the small factories whose labels and buttons carry its
 * classes. A widget gets its look only by carrying a class name found in kLibraryCss, so a name
 * has to be spelled alike here and where the widget is built. The sidebar's views call
 * installStyle() in their constructors, so whichever is made first brings the rules in. The
 * factories return managed widgets by reference, and the container a widget is put into then owns
 * it.
 */
#include "sidebar/LibrarySidebarStyle.h"

#include "inspector/InspectorStyle.h"

#include <gdkmm/display.h>
#include <gtkmm/cssprovider.h>
#include <gtkmm/stylecontext.h>

namespace morvex::library_views {

namespace {

// State classes such as included, stale or copied are compound selectors: they outweigh their base
// rule by specificity and do nothing without the base class. A component row has 10px of left
// padding and a story row 28px, both with a 10px side margin, which indents stories by 18px. The
// dots are 6px squares with a 3px radius, hence circles. The last rule strips the list's own row
// padding, so that the row widgets alone set the spacing.
constexpr const char* kLibraryCss = R"css(
.library-doc-name { font-size: 13px; font-weight: 600; color: rgba(255, 255, 255, 0.9); }
button.library-plain { background: none; border: none; box-shadow: none; padding: 0; min-height: 0;
    min-width: 0; color: rgba(255, 255, 255, 0.85); }
button.library-plain:hover { background-color: rgba(255, 255, 255, 0.06); }
button.library-plain:disabled { opacity: 0.4; }
.library-info-row { font-size: 11px; min-height: 28px; }
.library-chip { font-size: 10px; font-weight: 600; padding: 4px 7px; border-radius: 4px;
    color: rgba(255, 255, 255, 0.7); background-color: rgba(255, 255, 255, 0.06); }
.library-chip.included { color: white; background-color: rgba(10, 132, 255, 0.35); }
.library-chip.excluded { color: white; background-color: rgba(255, 159, 10, 0.28); }
.library-popover-title { font-size: 12px; font-weight: 600; }
.library-caption { font-size: 11px; color: rgba(255, 255, 255, 0.55); }
.library-dot { min-width: 6px; min-height: 6px; border-radius: 3px; }
.library-dot.attention { background-color: rgba(255, 159, 10, 0.85); }
.library-dot.healthy { background-color: rgba(48, 209, 88, 0.8); }
.library-dot.stale { background-color: rgba(255, 159, 10, 0.9); }
.library-status-text { font-size: 11px; font-weight: 500; color: rgba(255, 255, 255, 0.85); }
.library-recovery-text { font-size: 11px; color: rgba(255, 255, 255, 0.55); }
button.library-small { font-size: 11px; min-height: 22px; padding: 0 8px; border-radius: 5px;
    background: rgba(255, 255, 255, 0.08); border: 1px solid rgba(255, 255, 255, 0.08); box-shadow: none;
    color: rgba(255, 255, 255, 0.88); }
button.library-small.prominent { background: rgba(10, 132, 255, 0.85); color: white; }
button.library-small:disabled { color: rgba(255, 255, 255, 0.3); }
.library-footer { background-color: #1a1a1a; padding: 10px 12px; }
.library-connect-label { font-size: 11px; color: rgba(255, 255, 255, 0.45); }
.library-connect-url { font-size: 11px; font-family: monospace; color: rgba(255, 255, 255, 0.75); }
button.library-copy { min-width: 24px; min-height: 24px; color: rgba(255, 255, 255, 0.6); }
button.library-copy.copied { color: rgba(255, 255, 255, 0.9); }
.library-summary-busy { padding: 12px; font-size: 11px; }
.library-summary-warning { padding: 14px; background-color: rgba(255, 159, 10, 0.08); }
.library-summary-count { font-size: 12px; font-weight: 500; }
.library-summary-item { font-size: 11px; }
.library-empty-message { font-size: 12px; color: rgba(255, 255, 255, 0.55); }
.library-empty-note { font-size: 11px; color: rgba(255, 255, 255, 0.4); }
.library-component-row { padding: 4px 10px; margin: 1px 10px; border-radius: 5px; }
.library-component-row:hover, .library-story-row:hover { background-color: rgba(255, 255, 255, 0.05); }
.library-chevron { font-size: 9px; color: rgba(255, 255, 255, 0.45); }
.library-component-icon { color: rgba(255, 255, 255, 0.55); }
.library-component-name { font-size: 12px; font-weight: 500; color: rgba(255, 255, 255, 0.88); }
button.library-stale-refresh { color: rgba(255, 159, 10, 0.95); }
button.library-count { font-size: 10px; font-weight: 500; color: rgba(255, 255, 255, 0.6); padding: 0 4px; }
.library-story-row { padding: 3px 10px 3px 28px; margin: 1px 10px; border-radius: 5px; }
.library-story-icon { color: rgba(255, 255, 255, 0.35); }
.library-warning-icon { color: rgba(255, 159, 10, 0.85); }
.library-story-name { font-size: 12px; color: rgba(255, 255, 255, 0.78); }
button.library-add { min-width: 24px; min-height: 24px; border-radius: 5px;
    background-color: rgba(255, 255, 255, 0.08); }
.library-orphan-header { font-size: 10px; font-weight: 600; color: rgba(255, 159, 10, 0.75);
    padding: 4px 12px 0 12px; }
.library-orphan-row { padding: 4px 10px; }
.library-orphan-title { font-size: 12px; font-weight: 500; color: rgba(255, 255, 255, 0.88); }
.library-orphan-detail { font-size: 10px; color: rgba(255, 255, 255, 0.4); }
button.library-select { font-size: 10px; font-weight: 600; color: rgba(255, 255, 255, 0.9);
    padding: 3px 7px; border-radius: 4px; background-color: rgba(255, 255, 255, 0.08); }
.library-layer-title { font-size: 12px; color: rgba(255, 255, 255, 0.85); }
.library-current-page { background: rgba(255, 255, 255, 0.85); border-radius: 3px; min-width: 5px; min-height: 5px; }
listview.library-list, listview.library-list > row { background: none; padding: 0; }
)css";

} // namespace

// May be called again and again: the control kit's stylesheet is asked for on every call, ahead of
// the guard, while the sidebar's provider is added once per process.
void installStyle() {
    InspectorStyle::install();
    static bool installed = false;
    auto display = Gdk::Display::get_default();
    // Without a display nothing is marked as installed, so a later call made once a display exists
    // still adds the rules.
    if (installed || !display) return;
    installed = true;
    auto provider = Gtk::CssProvider::create();
    provider->load_from_data(kLibraryCss);
    // One step above application priority lets these rules win over providers added at that
    // priority, whatever the specificity of their selectors.
    Gtk::StyleContext::add_provider_for_display(display, provider,
                                                GTK_STYLE_PROVIDER_PRIORITY_APPLICATION + 1);
}

Gtk::Label& makeLabel(const std::string& text, std::initializer_list<const char*> classes,
                      Pango::EllipsizeMode ellipsize) {
    auto* label = Gtk::make_managed<Gtk::Label>(text);
    label->set_xalign(0);
    // Ellipsizing lets a label shrink below the width of its text, so a long name need not widen
    // its row. A caller that wants wrapped text passes NONE and turns single line mode off again,
    // as the agent tab's explanation does.
    label->set_ellipsize(ellipsize);
    label->set_single_line_mode(true);
    for (const char* name : classes)
        label->add_css_class(name);
    return *label;
}

Gtk::Button& makePlainButton(std::function<void()> action, std::string_view tooltip) {
    auto* button = Gtk::make_managed<Gtk::Button>();
    makePlain(*button, tooltip);
    // The button keeps the action as long as it lives, so whatever the action captures by
    // reference must outlive the button.
    button->signal_clicked().connect(std::move(action));
    return *button;
}

void makePlain(Gtk::Button& button, std::string_view tooltip) {
    button.set_has_frame(false);
    button.add_css_class("library-plain");
    // An empty tooltip leaves the button's present one alone rather than clearing it.
    if (!tooltip.empty()) button.set_tooltip_text(std::string(tooltip));
}

void setAccessibleLabel(Gtk::Widget& widget, const std::string& label) {
    // The C call reads pairs of property and value until it meets -1, so the end mark must stay
    // last.
    gtk_accessible_update_property(GTK_ACCESSIBLE(widget.gobj()), GTK_ACCESSIBLE_PROPERTY_LABEL,
                                   label.c_str(), -1);
}

} // namespace morvex::library_views
