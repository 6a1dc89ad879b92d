/*
 * Announces a known release through two widgets that watch the same updater: a reminder card and a
 * button for the tab strip. Each builds its contents, subscribes to the updater and then sets its
 * own visibility once by hand. The card needs a known version and an undismissed reminder, while
 * the button needs only the version, so dismissing the card leaves the button in place.
 */
#include "app/UpdateAvailableView.h"

#include "inspector/SymbolImage.h"

#include <gtkmm/image.h>

namespace morvex {

UpdateAvailableView::UpdateAvailableView(MorvexUpdater& updater, std::function<void()> checkNow)
    : Gtk::Box(Gtk::Orientation::VERTICAL, 16), m_updater(updater) {
    set_name("update-available-card");
    add_css_class("morvex-update-card");
    set_halign(Gtk::Align::START);
    set_valign(Gtk::Align::END);
    set_size_request(320, -1);

    m_tile.add_css_class("morvex-update-tile");
    m_tile.set_size_request(48, 48);
    m_tile.set_halign(Gtk::Align::START);
    auto* icon = makeSymbolImage("arrow.down.to.line", 22);
    icon->set_hexpand(true);
    icon->set_vexpand(true);
    m_tile.append(*icon);
    append(m_tile);

    m_title.add_css_class("morvex-update-title");
    m_title.set_xalign(0);
    m_message.add_css_class("morvex-update-message");
    m_message.set_xalign(0);
    m_message.set_wrap(true);
    m_message.set_max_width_chars(36);
    m_texts.append(m_title);
    m_texts.append(m_message);
    append(m_texts);

    m_update.add_css_class("suggested-action");
    m_update.signal_clicked().connect(std::move(checkNow));
    // Nothing is hidden here: the card's visibility is decided in follow(), which reads the
    // dismissal back from the updater.
    m_notNow.signal_clicked().connect([this] { m_updater.dismissReminder(); });
    m_buttons.append(m_update);
    m_buttons.append(m_notNow);
    append(m_buttons);

    m_subscription = m_updater.observe([this] { follow(); });
    // GTK 4 widgets start out visible, so the state is settled at once instead of waiting for a
    // change.
    follow();
}

void UpdateAvailableView::follow() {
    const auto& version = m_updater.availableVersion();
    set_visible(version && !m_updater.reminderDismissed());
    // Without a version the old text stays, which does no harm because the card is hidden then.
    if (version) m_message.set_text("Morvex " + *version + " is available. Update when you\u2019re ready.");
}

UpdateStripButton::UpdateStripButton(MorvexUpdater& updater, std::function<void()> checkNow)
    : m_updater(updater) {
    set_name("update-strip-button");
    add_css_class("flat");
    add_css_class("morvex-update-strip-button");
    auto* content = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 4);
    content->append(*makeSymbolImage("arrow.down.circle", 12));
    content->append(*Gtk::make_managed<Gtk::Label>("Update"));
    set_child(*content);
    set_tooltip_text("A new version of Morvex is available");
    signal_clicked().connect(std::move(checkNow));
    auto follow = [this] { set_visible(m_updater.availableVersion().has_value()); };
    m_subscription = m_updater.observe(follow);
    follow();
}

} // namespace morvex
