#pragma once

#include <cstddef>
#include <functional>
#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace morvex {

// A strip of equally wide tabs. The caller owns the selection: a press calls
// `onSelect` (also for the selected tab) and the caller answers with
// `setSelected`.
class SidebarTabs : public Gtk::Box {
  public:
    explicit SidebarTabs(std::vector<std::string> labels);

    // None, or an index past the end: no tab is drawn selected.
    void setSelected(std::optional<std::size_t> index);
    std::optional<std::size_t> selected() const { return m_selected; }
    Gtk::Button& tab(std::size_t index) { return *m_tabs.at(index); }
    std::size_t tabCount() const { return m_tabs.size(); }

    std::function<void(std::size_t)> onSelect;

  private:
    std::vector<std::unique_ptr<Gtk::Button>> m_tabs;
    std::optional<std::size_t> m_selected;
};

} // namespace morvex
