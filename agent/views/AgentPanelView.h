#pragma once

#include "agent/AgentConversation.h"
#include "agent/AgentProvider.h"
#include "agent/AgentSetup.h"
#include "inspector/InspectorHeader.h"
#include "store/AppStore.h"

#include <gtkmm/box.h>
#include <gtkmm/popover.h>
#include <memory>
#include <optional>
#include <sigc++/connection.h>
#include <string>

namespace morvex {

class AgentComposerView;
class AgentTerminal;
class AgentContextBar;
class AgentProjectConnectionView;
class AgentThreadHistoryView;
class AgentTranscriptView;
class InspectorActionButton;
class InspectorIconButton;

// The agent panel of one tab: the thread's title with the history, new
// thread and setup buttons, the project bar, the transcript and the
// composer. It shows the tab's conversation as published and sends every
// action to it; what it keeps is view state (popovers, the attached item,
// the copy confirmation).
class AgentPanelView : public Gtk::Box {
  public:
    static constexpr std::chrono::milliseconds kCopiedDuration{2000};

    AgentPanelView(AppStore& store, std::shared_ptr<AgentConversation> conversation);
    ~AgentPanelView() override;
    AgentPanelView(const AgentPanelView&) = delete;
    AgentPanelView& operator=(const AgentPanelView&) = delete;

    // The conversation's provider, else the one stored for new threads.
    AgentProvider provider() const;
    // The folder the shell starts in.
    std::string directory() const;
    // Switches between the conversation and the tab's shell; leaving the
    // shell ends it.
    void setShowingShell(bool showing);
    bool showingShell() const { return m_showingShell; }
    // Brings every part up to date now rather than before the next frame.
    void update();

    // Saves the thread, starts an empty one and puts the focus in the draft.
    void startNewThread();
    // Puts the connection instructions for an outside agent on the clipboard.
    void copyConnection();

    InspectorHeader& header() { return m_header; }
    InspectorIconButton& historyButton() { return *m_historyButton; }
    InspectorIconButton& newThreadButton() { return *m_newThreadButton; }
    InspectorIconButton& setupButton() { return *m_setupButton; }
    InspectorIconButton& returnButton() { return *m_returnButton; }
    InspectorActionButton& shellButton() { return *m_shellButton; }
    Gtk::Popover& setupPopover() { return m_setupPopover; }
    AgentContextBar* contextBar() { return m_contextBar; }
    AgentTranscriptView& transcript() { return *m_transcript; }
    AgentComposerView& composer() { return *m_composer; }
    bool copied() const { return m_copied; }

  private:
    void scheduleUpdate();
    void buildHeader();
    void buildSetupPopover();
    void buildHistoryPopover();
    Gtk::Widget& makeCopyConnectionButton();
    void documentMayHaveChanged();
    void showContent();
    void focusComposerWhenAsked();

    AppStore& m_store;
    std::shared_ptr<AgentConversation> m_conversation;
    AgentSetup& m_setup;

    InspectorHeader m_header{"New thread"};
    InspectorIconButton* m_historyButton = nullptr;
    InspectorIconButton* m_newThreadButton = nullptr;
    InspectorIconButton* m_setupButton = nullptr;
    InspectorIconButton* m_returnButton = nullptr;
    InspectorActionButton* m_shellButton = nullptr;
    Gtk::Popover m_historyPopover;
    Gtk::Popover m_setupPopover;
    AgentThreadHistoryView* m_history = nullptr;
    AgentProjectConnectionView* m_project = nullptr;
    AgentContextBar* m_contextBar = nullptr;
    AgentTranscriptView* m_transcript = nullptr;
    AgentComposerView* m_composer = nullptr;
    Gtk::Box m_content{Gtk::Orientation::VERTICAL, 0};
    bool m_showingShell = false;
    AgentTerminal* m_shownTerminal = nullptr;
    Gtk::Widget* m_terminalView = nullptr;

    bool m_copied = false;
    sigc::connection m_copiedReset;
    sigc::connection m_windowActive;
    ObserverList<> m_copiedChanged;
    std::optional<Uuid> m_documentID;
    std::optional<Uuid> m_honouredFocusRequest;
    sigc::connection m_pendingUpdate;
    ObserverList<AgentConversation::Published>::Subscription m_conversationChanged;
    ObserverList<AgentSetup::Published>::Subscription m_setupChanged;
    AppStore::Subscription m_storeChanged;
    ObserverList<>::Subscription m_terminalChanged;
};

} // namespace morvex
