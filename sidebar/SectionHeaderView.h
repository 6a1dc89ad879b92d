#pragma once

#include "sidebar/LibraryRow.h"

#include <functional>
#include <gtkmm/button.h>
#include <gtkmm/image.h>
#include <gtkmm/label.h>

namespace morvex {

// The heading of one catalog section with its component count; a click
// folds the section's components away or back. The list gives one widget
// heading after heading.
class SectionHeaderView : public Gtk::Button {
  public:
    explicit SectionHeaderView(std::function<void(const std::string& section)> toggle);

    void bind(const LibraryRow& row);

  private:
    std::string m_name;
    Gtk::Label* m_title = nullptr;
    Gtk::Label* m_count = nullptr;
    Gtk::Image* m_chevron = nullptr;
};

} // namespace morvex
