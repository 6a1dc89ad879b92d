#pragma once

#include <gtkmm/box.h>

namespace morvex {

// One row of a section body: its content padded 8 px above and below, with
// an optional hairline over its bottom edge that adds no height.
class InspectorDetailRow : public Gtk::Box {
  public:
    explicit InspectorDetailRow(bool showsDivider);

    // A vertical stack with 8 px spacing, full width, leading-aligned.
    Gtk::Box& content() { return m_content; }

  private:
    Gtk::Box m_content{Gtk::Orientation::VERTICAL, 8};
};

} // namespace morvex
