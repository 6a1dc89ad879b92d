#pragma once

#include <gtkmm/label.h>
#include <string>

namespace morvex {

// A small warning capsule around a short text; it hugs its text.
class StatusBadge : public Gtk::Label {
  public:
    explicit StatusBadge(std::string title);

    void setTitle(const std::string& title);
};

} // namespace morvex
