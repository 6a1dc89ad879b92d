#pragma once

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <string_view>

namespace morvex {

class AppStore;

// Under the status line: why the connection is in trouble and the one thing
// to do about it. Empty when there is nothing to say or do.
class ConnectionRecoveryView : public Gtk::Box {
  public:
    static constexpr std::string_view kSetUpDesignPreviews = "Set up design previews…";

    explicit ConnectionRecoveryView(AppStore& store);

    bool isEmpty() const { return get_first_child() == nullptr; }
    // None when the state offers no recovery.
    Gtk::Button* button() { return m_button; }

  private:
    Gtk::Button* m_button = nullptr;
};

} // namespace morvex
