/*
 * Builds its content once, from a summary taken in the constructor, and does not follow the store
 * afterwards. The buttons keep a reference to the store, which must therefore outlive the view.
 */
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
        // Wrapping needs single-line mode off. The text then takes up to three lines, with words
        // too long for a line broken inside, and ends in an ellipsis beyond that.
        message.set_single_line_mode(false);
        message.set_wrap(true);
        message.set_wrap_mode(Pango::WrapMode::WORD_CHAR);
        message.set_lines(3);
        append(message);
    }
    if (summary.recovery == ConnectionSummary::Recovery::connectionAction) {
        m_button = Gtk::make_managed<Gtk::Button>(store.connectionAction());
        m_button->signal_clicked().connect([&store] { store.recoverConnection(); });
    } else if (summary.recovery == ConnectionSummary::Recovery::setUpDesignPreviews) {
        m_button = Gtk::make_managed<Gtk::Button>(std::string(kSetUpDesignPreviews));
        m_button->signal_clicked().connect([&store] { store.repairDesignPreviews(); });
    }
    // With no recovery to offer m_button is still null, and the view holds the message alone or
    // nothing.
    if (m_button) {
        m_button->add_css_class("library-small");
        m_button->set_halign(Gtk::Align::START);
        append(*m_button);
    }
}

} // namespace morvex
