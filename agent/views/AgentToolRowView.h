#pragma once

#include "agent/AgentRecords.h"

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/image.h>
#include <gtkmm/label.h>

namespace morvex {

// One tool call of the agent: its status symbol and one-line summary, and,
// once opened, its full title and output in selectable monospaced text.
class AgentToolRowView : public Gtk::Box {
  public:
    explicit AgentToolRowView(const AgentConversationEntry& tool);

    bool isExpanded() const { return m_content.get_visible(); }
    Gtk::Button& disclosure() { return m_button; }
    std::string summary() const { return m_summary.get_text(); }

  private:
    Gtk::Button m_button;
    Gtk::Box m_label{Gtk::Orientation::HORIZONTAL, 8};
    Gtk::Image m_icon;
    Gtk::Label m_summary;
    Gtk::Box m_content{Gtk::Orientation::VERTICAL, 8};
};

} // namespace morvex
