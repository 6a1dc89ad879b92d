/*
 * Stacks the connection status, its recovery view and the agent line in a vertical box; the first
 * two are made only if the store knows a Storybook address at construction, so one that turns up
 * later needs a new footer.
 */
#include "sidebar/AgentConnectFooter.h"

#include "sidebar/ConnectionRecoveryView.h"
#include "sidebar/ConnectionStatusRow.h"
#include "sidebar/LibrarySidebarStyle.h"
#include "store/AppStore.h"

namespace morvex {

AgentConnectFooter::AgentConnectFooter(AppStore& store, CopyFeedback& copied)
    : Gtk::Box(Gtk::Orientation::VERTICAL, 6), m_connect(store, copied) {
    library_views::installStyle();
    add_css_class("library-footer");
    set_hexpand(true);
    if (store.knownStorybookURL()) {
        m_status = Gtk::make_managed<ConnectionStatusRow>(store);
        append(*m_status);
        m_recovery = Gtk::make_managed<ConnectionRecoveryView>(store);
        // Hidden while empty, so the box adds no spacing for it.
        m_recovery->set_visible(!m_recovery->isEmpty());
        append(*m_recovery);
    }
    append(m_connect);
}

bool AgentConnectFooter::isShown(const AppStore& store) {
    return store.model().workspace() || !store.model().selectedItems().empty() || store.knownStorybookURL();
}

} // namespace morvex
