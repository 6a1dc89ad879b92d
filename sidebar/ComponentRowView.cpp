/*
 * Shows one component at a time in a fixed set of widgets that bind refills. The handlers are
 * connected once and read m_row when they fire, so they act on the component bound last rather
 * than on one captured earlier. bind compares the new row with the previous one and leaves the
 * chevron and the menu alone when what they depend on has not changed.
 */
#include "sidebar/ComponentRowView.h"

#include "inspector/SymbolImage.h"
#include "sidebar/ComponentDisplayName.h"
#include "sidebar/LibrarySidebarStyle.h"
#include "store/AppStore.h"

#include <gtkmm/gestureclick.h>

namespace morvex {

using namespace library_views;

ComponentRowView::ComponentRowView(AppStore& store, Toggle toggle)
    : Gtk::Box(Gtk::Orientation::HORIZONTAL, 6), m_store(store), m_count(store) {
    installStyle();
    add_css_class("library-component-row");

    m_chevron = makeSymbolImage("chevron.right", 9);
    m_chevron->add_css_class("library-chevron");
    m_chevron->set_size_request(10, -1);
    m_label.append(*m_chevron);
    auto* grid = makeSymbolImage("square.grid.2x2", 11);
    grid->add_css_class("library-component-icon");
    m_label.append(*grid);
    m_name = &makeLabel("", {"library-component-name"});
    m_name->set_hexpand(true);
    m_label.append(*m_name);
    m_staleDot.add_css_class("library-dot");
    m_staleDot.add_css_class("stale");
    m_staleDot.set_valign(Gtk::Align::CENTER);
    m_staleDot.set_visible(false);
    m_staleDot.set_tooltip_text("Component source changed");
    m_label.append(m_staleDot);

    makePlain(m_toggle, "Click to expand or collapse. Ctrl-click to expand or collapse all components.");
    // The flag is reset as it is read, so a later activation from the keyboard, which has no press
    // to set it, does not inherit an old Ctrl. Before the first bind m_row is null and a click
    // does nothing.
    m_toggle.signal_clicked().connect([this, toggle = std::move(toggle)] {
        if (m_row) toggle(m_row->component.title, std::exchange(m_controlHeld, false));
    });
    m_toggle.set_child(m_label);
    m_toggle.set_hexpand(true);
    // The button reports only that it was clicked; the modifiers come from the press.
    auto press = Gtk::GestureClick::create();
    // The capture phase lets this run before the button's own gesture handles the press, so the
    // flag is set by the time the click is reported.
    press->set_propagation_phase(Gtk::PropagationPhase::CAPTURE);
    // The gesture is captured as a plain pointer; a counted reference inside its own handler would
    // keep it alive forever.
    press->signal_pressed().connect([this, gesture = press.get()](int, double, double) {
        m_controlHeld = (gesture->get_current_event_state() & Gdk::ModifierType::CONTROL_MASK) ==
                        Gdk::ModifierType::CONTROL_MASK;
    });
    m_toggle.add_controller(press);
    append(m_toggle);

    m_refresh.set_visible(false);
    makePlain(m_refresh, "Refresh this component");
    m_refresh.signal_clicked().connect([this] {
        if (m_row) m_store.refreshComponent(m_row->component);
    });
    m_refresh.set_child(*makeSymbolImage("arrow.clockwise", 10));
    m_refresh.add_css_class("library-stale-refresh");
    m_refresh.set_valign(Gtk::Align::CENTER);
    append(m_refresh);
    append(m_count);
}

// m_row and m_expanded stay as they are: they still describe the chevron and menu in place, which
// the next bind compares against.
void ComponentRowView::clear() {
    m_name->set_text("");
    m_count.setInstances({});
}

void ComponentRowView::bind(const LibraryRow& row) {
    // A widget is rebound for every row scrolled or filtered into view:
    // what stays the same is not set again.
    bool wasStale = m_row && m_row->stale;
    // Without this a first row that is collapsed and fresh would match the defaults, and its menu
    // would never be filled.
    bool firstRow = !m_row;
    m_row = row.component;
    const auto& identity = *m_row;
    if (firstRow || m_expanded != row.expanded) {
        m_expanded = row.expanded;
        setSymbol(*m_chevron, row.expanded ? "chevron.down" : "chevron.right", 9);
        gtk_accessible_update_state(GTK_ACCESSIBLE(m_toggle.gobj()), GTK_ACCESSIBLE_STATE_EXPANDED,
                                    row.expanded, -1);
    }
    m_name->set_text(componentDisplayName(identity.component.title));
    m_staleDot.set_visible(identity.stale);
    m_refresh.set_visible(identity.stale);
    m_count.setInstances(identity.instanceIDs);

    // The entries depend on staleness alone and their actions look up m_row when chosen, so
    // another component of equal staleness can keep the same menu.
    if (!firstRow && wasStale == identity.stale) return;
    m_menu.clear();
    m_menu.addItem("Add all stories", [this] { m_store.addAllStories(m_row->component); });
    if (identity.stale)
        m_menu.addItem("Refresh Component", [this] { m_store.refreshComponent(m_row->component); });
}

} // namespace morvex
