#pragma once

#include "agent/AgentTurn.h"
#include "platform/Uuid.h"

#include <functional>
#include <gtkmm/box.h>
#include <gtkmm/label.h>
#include <gtkmm/popover.h>
#include <memory>

namespace Gtk {
class Button;
}

namespace morvex {

class InspectorIconButton;

// One turn of the transcript: the prompt as a bubble on the trailing side,
// the agent's activity (progress messages and tool calls) in a list that
// opens, a live line of the latest message and tool while it runs, and the
// reply as markdown with its copy and reuse actions.
class AgentTurnView : public Gtk::Box {
  public:
    struct Actions {
        std::function<void(const Uuid& canvasItemID)> revealItem;
        // True: start a new thread first.
        std::function<void(bool newThread)> reusePrompt;
    };

    // What a person changed in the row; a row redrawn for the same turn keeps it.
    struct LocalState {
        bool activityExpanded = false;
        bool copiedReply = false;
    };

    AgentTurnView(AgentTurn turn, bool running, Actions actions, LocalState state);
    AgentTurnView(AgentTurn turn, bool running, Actions actions);
    ~AgentTurnView() override;

    // The view already shows this turn in this state, so it need not be rebuilt.
    bool shows(const AgentTurn& turn, bool running) const { return m_running == running && m_turn == turn; }
    const AgentTurn& turn() const { return m_turn; }
    bool isRunning() const { return m_running; }

    // Runs one of the prompt actions by its title ("Copy prompt", "Use prompt
    // again", "Start new thread with prompt"), as its menu item does.
    void runPromptAction(const std::string& title);
    bool isActivityExpanded() const { return m_activityExpanded; }
    LocalState localState() const { return {m_activityExpanded, m_copiedReply}; }
    // The activity list's disclosure; null when the turn called no tool.
    Gtk::Button* activityButton() { return m_activityButton; }

  private:
    void buildPrompt();
    void buildLiveRows();
    void buildActivity();
    void buildReply();
    // The menus are made on first use: a transcript builds many rows and
    // opens few menus.
    void popUp(std::unique_ptr<Gtk::Popover>& menu, Gtk::Widget& anchor,
               const std::function<void(Gtk::Popover&)>& fill);
    void fillPromptMenu(Gtk::Popover& popover);
    void copy(const std::string& text);
    void setActivityExpanded(bool expanded);
    void showReplyCopied();

    AgentTurn m_turn;
    bool m_running;
    Actions m_actions;
    bool m_activityExpanded = false;
    bool m_copiedReply = false;
    std::unique_ptr<Gtk::Popover> m_promptMenu;
    std::unique_ptr<Gtk::Popover> m_replyMenu;
    Gtk::Box m_liveRows{Gtk::Orientation::VERTICAL, 14};
    Gtk::Box* m_activityContent = nullptr;
    Gtk::Button* m_activityButton = nullptr;
    InspectorIconButton* m_copyReply = nullptr;
};

} // namespace morvex
