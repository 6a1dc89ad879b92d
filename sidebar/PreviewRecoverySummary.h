#pragma once

#include <gtkmm/box.h>

namespace morvex {

class AppStore;

// The top of the Components tab while previews are being updated, need
// attention, or carry saved properties to review. Empty otherwise.
class PreviewRecoverySummary : public Gtk::Box {
  public:
    explicit PreviewRecoverySummary(AppStore& store);

    bool isEmpty() const { return get_first_child() == nullptr; }
};

} // namespace morvex
