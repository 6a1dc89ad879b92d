#include "sidebar/ConnectionRecoveryView.h"

#include "sidebar/ConnectionSummary.h"
#include "sidebar/LibrarySidebarStyle.h"
#include "store/AppStore.h"

namespace morvex {

using namespace library_views;

ConnectionRecoveryView::ConnectionRecoveryView(AppStore& store) : Gtk::Box(Gtk::Orientation::VERTICAL, 6) {
    installStyle();
    auto summary = ConnectionSummary::of(store);
    if (summary.message) {
        auto& message = makeLabel(*summary.message, {"library-recovery-text"}, Pango::EllipsizeMode::END);
        message.set_single_line_mode(false);
        message.set_wrap(true);
        message.set_wrap_mode(Pango::WrapMode::WORD_CHAR);
        message.set_lines(3);
        append(message);
    }
    // FIXME: "Set up design previews…" once the store can repair the
    // design-page harness; until then that state offers no button.
    if (summary.recovery == ConnectionSummary::Recovery::connectionAction) {
        m_button = Gtk::make_managed<Gtk::Button>(store.connectionAction());
        m_button->add_css_class("library-small");
        m_button->set_halign(Gtk::Align::START);
        m_button->signal_clicked().connect([&store] { store.recoverConnection(); });
        append(*m_button);
    }
}

} // namespace morvex
