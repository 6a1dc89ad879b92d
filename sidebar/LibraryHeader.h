#pragma once

#include "inspector/InspectorIconButton.h"
#include "inspector/StatusBadge.h"

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/label.h>
#include <gtkmm/spinner.h>
#include <optional>
#include <string>

namespace morvex {

class AppStore;

// The sidebar's top line: the document's name, a spinner while Storybook is
// being checked or started, the outdated badge, refresh and collapse.
class LibraryHeader : public Gtk::Box {
  public:
    explicit LibraryHeader(AppStore& store);

    void reload();

    // "<n> outdated", "Index outdated", or none when everything is current.
    static std::optional<std::string> outdatedTitle(const AppStore& store);

    Gtk::Label& documentName() { return m_name; }
    Gtk::Spinner& spinner() { return m_spinner; }
    Gtk::Button& outdatedButton() { return m_outdated; }
    StatusBadge& outdatedBadge() { return m_badge; }
    InspectorIconButton& refreshButton() { return m_refresh; }
    InspectorIconButton& collapseButton() { return m_collapse; }

  private:
    AppStore& m_store;
    Gtk::Label m_name;
    Gtk::Spinner m_spinner;
    StatusBadge m_badge{""};
    Gtk::Button m_outdated;
    InspectorIconButton m_refresh;
    InspectorIconButton m_collapse;
};

} // namespace morvex
