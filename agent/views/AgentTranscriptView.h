#pragma once

#include "agent/AgentConversation.h"
#include "agent/AgentProvider.h"

#include <functional>
#include <gtkmm/box.h>
#include <gtkmm/label.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/spinner.h>
#include <map>
#include <optional>
#include <string>

namespace morvex {

class AppStore;
class AgentTurnView;

// The scrolling middle of the agent panel: while the thread is empty, the
// empty conversation (setup rows or prompt suggestions and the external
// agent's connection); then one row per turn, the conversation's issue and
// notices, and a progress line while the agent works. It keeps to the
// bottom when a new turn starts or a turn ends.
class AgentTranscriptView : public Gtk::Box {
  public:
    struct Panel {
        std::function<AgentProvider()> provider;
        std::function<std::optional<std::string>()> projectMessage;
        std::function<void(std::optional<AgentCanvasSelection>)> setAttachment;
        std::function<void()> focusComposer;
        // A new copy-connection button of the panel.
        std::function<Gtk::Widget&()> makeCopyConnectionButton;
    };

    AgentTranscriptView(AgentConversation& conversation, AppStore& store, Panel panel);
    ~AgentTranscriptView() override;

    // Brings the rows up to date; unchanged turns keep their views.
    void update();

    // What a turn row's reveal and reuse actions do.
    void revealItem(const Uuid& canvasItemID);
    void reusePrompt(const AgentConversationEntry& prompt, bool newThread);
    // Puts a suggested prompt into the draft; nothing is sent.
    void suggest(const std::string& text);

    Gtk::ScrolledWindow& scroller() { return m_scroller; }
    // The turn rows on screen, in order.
    std::vector<AgentTurnView*> turnViews() const;
    // The progress line's text; empty while it is hidden.
    std::string progressText() const { return m_progress.get_visible() ? m_progressText.get_text() : ""; }
    Gtk::Box& emptyConversation() { return m_empty; }

  private:
    void updateEmptyConversation();
    void updateTurns();
    void updateNotices();
    void scrollToLatest();

    AgentConversation& m_conversation;
    AppStore& m_store;
    Panel m_panel;

    Gtk::ScrolledWindow m_scroller;
    Gtk::Box m_column{Gtk::Orientation::VERTICAL, 14};
    Gtk::Box m_empty{Gtk::Orientation::VERTICAL, 14};
    std::string m_emptyKey;
    Gtk::Box m_turns{Gtk::Orientation::VERTICAL, 14};
    std::vector<AgentTurnView*> m_turnViews;
    Gtk::Box m_issue{Gtk::Orientation::HORIZONTAL, 5};
    Gtk::Label m_issueText;
    Gtk::Box m_notice{Gtk::Orientation::HORIZONTAL, 5};
    Gtk::Label m_noticeText;
    Gtk::Label m_projectMessage;
    Gtk::Box m_progress{Gtk::Orientation::HORIZONTAL, 8};
    Gtk::Spinner m_spinner;
    Gtk::Label m_progressText;
    Gtk::Box m_anchor;

    std::optional<Uuid> m_lastTurnID;
    bool m_wasBusy = false;
    bool m_keepAtBottom = true;
    sigc::connection m_keepAtBottomEnd;
};

} // namespace morvex
