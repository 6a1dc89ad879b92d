#pragma once

#include "agent/AgentConversation.h"

#include <functional>
#include <gtkmm/box.h>
#include <memory>
#include <optional>
#include <string>

namespace morvex {

// The content of the "Recent threads" popover: a search field, a project
// menu when threads come from several folders, and one row per saved thread,
// newest first. The panel frames it and owns the popover; the query and the
// project choice live here, so keep one instance per panel.
class AgentThreadHistoryView : public Gtk::Box {
  public:
    static constexpr int kWidth = 300;
    static constexpr int kHeight = 285;
    static constexpr int kMargin = 14;

    struct Actions {
        // After a row was pressed: the panel drops its attachment and closes the popover.
        std::function<void()> threadOpened;
    };

    AgentThreadHistoryView(AgentConversation& conversation, Actions actions);
    ~AgentThreadHistoryView() override;

    const std::string& query() const { return m_query; }
    const std::optional<std::string>& directoryFilter() const { return m_directory; }

  private:
    struct Controls;
    void rebuild();
    void open(const AgentConversationThread& thread);

    AgentConversation& m_conversation;
    Actions m_actions;
    std::string m_query;
    std::optional<std::string> m_directory;
    std::unique_ptr<Controls> m_controls;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace morvex
