#pragma once

#include "app/MorvexUpdater.h"

#include <functional>
#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/label.h>

namespace morvex {

// The gentle reminder in a document window's bottom-leading corner while a
// scheduled check has found a release and the person has not said "Not now".
class UpdateAvailableView : public Gtk::Box {
  public:
    // `checkNow` starts the check the person asked for.
    UpdateAvailableView(MorvexUpdater& updater, std::function<void()> checkNow);

    Gtk::Button& updateButton() { return m_update; }
    Gtk::Button& notNowButton() { return m_notNow; }
    const Gtk::Label& message() const { return m_message; }

  private:
    void follow();

    MorvexUpdater& m_updater;
    Gtk::Box m_tile;
    Gtk::Box m_texts{Gtk::Orientation::VERTICAL, 6};
    Gtk::Label m_title{"Update available"};
    Gtk::Label m_message;
    Gtk::Box m_buttons{Gtk::Orientation::HORIZONTAL, 10};
    Gtk::Button m_update{"Update…"};
    Gtk::Button m_notNow{"Not now"};
    ObserverList<>::Subscription m_subscription;
};

// The tab strip's "Update" button, shown while a release is known.
class UpdateStripButton : public Gtk::Button {
  public:
    UpdateStripButton(MorvexUpdater& updater, std::function<void()> checkNow);

  private:
    MorvexUpdater& m_updater;
    ObserverList<>::Subscription m_subscription;
};

} // namespace morvex
