#pragma once

#include "inspector/SidebarPanel.h"
#include "inspector/SidebarTabs.h"
#include "sidebar/AgentConnectLine.h"
#include "sidebar/CanvasLayersView.h"
#include "sidebar/CopyFeedback.h"
#include "sidebar/LibraryComponentList.h"
#include "sidebar/LibraryFilterBar.h"
#include "sidebar/LibraryHeader.h"
#include "store/AppStore.h"
#include "store/LibraryPresentation.h"

#include <cstddef>
#include <gtkmm/box.h>
#include <memory>
#include <optional>

namespace morvex {

class AgentConnectFooter;
class AgentConversation;
class AgentPanelView;
class LibraryEmptyState;
class PreviewRecoverySummary;

// The library sidebar of one tab: the document's header, the Agent, Layers
// and Components tabs, and the agent connection footer, in the dark scheme.
//
// It hears every change the store publishes, but brings its content up to
// date only when the store values it shows changed (the presentation
// identity), once per turn of the main loop: a selection or camera change
// rebuilds nothing. Widgets that hold input (the search field, the tag
// popover, the list and its scroll position) stay; the rest is rebuilt.
class StoriesSidebarView : public Gtk::Box {
  public:
    explicit StoriesSidebarView(AppStore& store);
    ~StoriesSidebarView() override;
    StoriesSidebarView(const StoriesSidebarView&) = delete;
    StoriesSidebarView& operator=(const StoriesSidebarView&) = delete;

    // Brings the content up to date now when the presentation identity
    // changed since the last time; otherwise nothing. The sidebar does this by
    // itself on the next idle turn after the store publishes.
    void presentIfChanged();
    // The same, for a save: of all it shows, a save changes only the
    // document's name, and the identity walks every item of the page.
    void presentIfRenamed();
    // How often the content was brought up to date.
    std::size_t presentationCount() const { return m_presentations; }

    LibraryHeader& header() { return m_header; }
    SidebarTabs& tabs() { return m_tabs; }
    LibraryFilterBar& filterBar() { return m_filters; }
    LibraryComponentList& componentList() { return m_list; }
    CanvasLayersView& layersList() { return m_layers; }
    // None while the Components tab shows its list, or another tab is shown.
    LibraryEmptyState* emptyState() { return m_emptyState; }
    // None where the footer does not belong.
    AgentConnectFooter* footer() { return m_footer; }
    PreviewRecoverySummary* recoverySummary() { return m_summary; }
    // The agent tab's connect line, shown until the tab has its conversation.
    AgentConnectLine& agentConnectLine() { return m_agentConnect; }
    // Gives the agent tab the tab's conversation: the tab then holds the
    // agent panel in place of the connect line.
    void showAgentConversation(std::shared_ptr<AgentConversation> conversation);
    // None before the conversation was given.
    AgentPanelView* agentPanel() { return m_agentPanel.get(); }

  private:
    void schedulePresentation();
    // True while the footer's options menu is open: rebuilding the footer
    // would take the menu away under the person's pointer, so the
    // presentation follows once it closes.
    bool waitsForFooterMenu();
    void present();
    // The filter bar and the content, when only the filters changed.
    void presentFilters();
    void presentContent(LibrarySidebarTab tab);
    void presentFooter(LibrarySidebarTab tab);
    void showContent(Gtk::Widget& content, bool scrollsContent, const std::string& identity);

    AppStore& m_store;
    AppStore::Subscription m_subscription;
    std::optional<LibraryPresentationIdentity> m_identity;
    std::size_t m_presentations = 0;
    sigc::connection m_pendingPresentation;
    sigc::connection m_footerMenuClosed;
    bool m_mappedBefore = false;

    // The copied feedback outlives the widgets that show it.
    CopyFeedback m_instructionsCopied;
    CopyFeedback m_agentURLCopied;

    LibraryHeader m_header;
    Gtk::Box m_controls{Gtk::Orientation::VERTICAL, 0};
    SidebarTabs m_tabs;
    LibraryFilterBar m_filters;
    Gtk::Box m_summarySlot{Gtk::Orientation::VERTICAL, 0};
    LibraryComponentList m_list;
    CanvasLayersView m_layers;
    Gtk::Box m_agentContent{Gtk::Orientation::VERTICAL, 10};
    AgentConnectLine m_agentConnect;
    std::unique_ptr<AgentPanelView> m_agentPanel;

    Gtk::Widget* m_content = nullptr;
    std::string m_contentIdentity;
    LibraryEmptyState* m_emptyState = nullptr;
    AgentConnectFooter* m_footer = nullptr;
    PreviewRecoverySummary* m_summary = nullptr;

    // Last, so it goes first, while everything it shows still exists.
    SidebarPanel m_panel;
};

} // namespace morvex
