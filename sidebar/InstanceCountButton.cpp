/*
 * Keeps a list of ids in step with a button's label and visibility, and hands that list to the
 * store on a click.
 */
#include "sidebar/InstanceCountButton.h"

#include "sidebar/LibrarySidebarStyle.h"
#include "store/AppStore.h"

namespace morvex {

InstanceCountButton::InstanceCountButton(AppStore& store) {
    set_visible(false);
    library_views::makePlain(*this, "Reveal these instances on the canvas");
    signal_clicked().connect([this, &store] { store.revealInstances(m_ids); });
    add_css_class("library-count");
    set_valign(Gtk::Align::CENTER);
}

void InstanceCountButton::setInstances(std::vector<Uuid> ids) {
    // Equal ids return early only when the visibility agrees too, so a stray show or hide is
    // corrected.
    if (ids == m_ids && !ids.empty() == get_visible()) return;
    set_visible(!ids.empty());
    if (!ids.empty()) set_label(std::to_string(ids.size()) + " on canvas");
    m_ids = std::move(ids);
}

} // namespace morvex
