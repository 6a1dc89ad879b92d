#pragma once

#include "agent/AgentProvider.h"
#include "app/CommandBarCommands.h"
#include "store/AppStore.h"

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/entry.h>
#include <gtkmm/label.h>
#include <gtkmm/overlay.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/separator.h>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace morvex {

class AgentConversation;

// The command bar of one tab: a field over a dimmed canvas whose text
// filters the tab's canvas and window commands or, picking none, goes to
// the tab's agent as a prompt. It handles its own keys: Up and Down move
// through the rows and the send row, Return runs the current one, Escape
// closes. Everything that closes it clears the store's presentation flag;
// a new bar is made for every opening.
class CommandBarView : public Gtk::Overlay {
  public:
    // `conversation` may be none: a prompt is then refused.
    CommandBarView(AppStore& store, std::shared_ptr<AgentConversation> conversation);
    ~CommandBarView() override;
    CommandBarView(const CommandBarView&) = delete;
    CommandBarView& operator=(const CommandBarView&) = delete;

    // The commands listed now, in their order; read afresh on every call.
    std::vector<CommandBarCommand> commands() const;
    const std::optional<std::size_t>& selectedIndex() const { return m_selectedIndex; }
    const std::optional<std::string>& submissionError() const { return m_submissionError; }
    Gtk::Entry& searchField() { return m_search; }

  private:
    // What Return in the search field does.
    void submit();
    CommandBarFacts facts() const;
    std::string trimmedQuery() const;
    // The conversation's provider, else the one the agent panel keeps for new threads.
    AgentProvider provider() const;
    void moveSelection(int step);
    void run(const CommandBarCommand& command);
    void sendPrompt();
    void close();
    void queryChanged();
    void rebuildRows();
    // Marks the current row and brings the chosen one into view.
    void showSelection();
    void updateSendRow();
    Gtk::Button& commandRow(const CommandBarCommand& command);

    AppStore& m_store;
    std::shared_ptr<AgentConversation> m_conversation;
    std::optional<std::size_t> m_selectedIndex;
    std::optional<std::string> m_submissionError;

    Gtk::Button m_backdrop;
    Gtk::Box m_panel{Gtk::Orientation::VERTICAL};
    Gtk::Box m_searchRow{Gtk::Orientation::HORIZONTAL, 10};
    Gtk::Entry m_search;
    Gtk::Label m_escapeChip{"esc"};
    Gtk::Separator m_divider;
    Gtk::Button m_sendRow;
    Gtk::Label m_sendTitle;
    Gtk::Label m_sendChip{"↵"};
    Gtk::Label m_error;
    Gtk::Label m_noCommands{"No commands found"};
    Gtk::ScrolledWindow m_scroller;
    Gtk::Box m_rows{Gtk::Orientation::VERTICAL, 2};
    std::vector<Gtk::Button*> m_rowButtons;
    AppStore::Subscription m_storeObserver;
};

} // namespace morvex
