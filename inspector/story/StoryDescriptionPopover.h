#pragma once

#include <gtkmm/box.h>
#include <gtkmm/label.h>
#include <gtkmm/popover.h>
#include <string>

namespace morvex {

// What a story control is for, as its story describes it: the control's
// name over its description, which can be selected and copied.
class StoryDescriptionPopover : public Gtk::Popover {
  public:
    static constexpr int kWidth = 290;

    StoryDescriptionPopover(const std::string& name, const std::string& description);

    const Gtk::Label& nameLabel() const { return m_name; }
    const Gtk::Label& descriptionLabel() const { return m_description; }

  private:
    Gtk::Box m_layout{Gtk::Orientation::VERTICAL, 8};
    Gtk::Label m_name;
    Gtk::Label m_description;
};

} // namespace morvex
