#pragma once

#include <functional>
#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/image.h>
#include <gtkmm/label.h>
#include <optional>
#include <string>

namespace morvex {

// The row under the panel's header: the project new threads work in, as a
// button that chooses another one.
class AgentContextBar : public Gtk::Box {
  public:
    struct Project {
        std::function<std::string()> label;
        // The repository root or the chosen folder; none while unknown.
        std::function<std::optional<std::string>()> path;
        std::function<bool()> choosing;
        std::function<void()> choose;
    };

    explicit AgentContextBar(Project project);

    // `threadHasTitle`: the conversation has begun, so a choice applies to new threads.
    void update(bool threadHasTitle);

    Gtk::Button& projectButton() { return m_button; }

  private:
    Project m_project;
    Gtk::Button m_button;
    Gtk::Box m_buttonLabel{Gtk::Orientation::HORIZONTAL, 5};
    Gtk::Image m_symbol;
    Gtk::Label m_label;
};

} // namespace morvex
