/*
 * Keeps the library sidebar in step with the store. A published change schedules an idle run of
 * presentIfChanged(), which compares a fresh identity with the one last shown and picks either the
 * full present() or the lighter presentFilters(). Both go through presentContent(), which chooses
 * the widget for the tab, and showContent(), which hands it to the panel only if it differs from
 * what is there. Member widgets live as long as the sidebar, while the summary, empty state and
 * footer are managed, remade as needed, and known here only by plain pointers.
 */
#include "sidebar/StoriesSidebarView.h"

#include "agent/views/AgentPanelView.h"
#include "inspector/InspectorStyle.h"
#include "platform/ViewUpdatePriority.h"
#include "sidebar/AgentConnectFooter.h"
#include "sidebar/ConnectionStatusRow.h"
#include "sidebar/LibraryEmptyState.h"
#include "sidebar/LibrarySidebarStyle.h"
#include "sidebar/PreviewRecoverySummary.h"

#include <glibmm/main.h>

namespace morvex {

namespace {

constexpr int kSidebarWidth = static_cast<int>(AppStore::kSidePanelWidth);

std::string tabTitle(LibrarySidebarTab tab) {
    return std::string(libraryTabTitle(tab));
}

// Published properties the sidebar never shows; hearing them costs no snapshot.
bool neverShown(AppStore::Published property) {
    using Published = AppStore::Published;
    // A property that comes to affect the presentation identity must leave this list, or the
    // sidebar will not hear of its change. Anything not listed counts as shown, which costs at
    // most one needless comparison.
    switch (property) {
    case Published::selectedItemID:
    case Published::isCommandBarPresented:
    case Published::activeTool:
    case Published::historyRevision:
    case Published::sidebarCollapsed:
    case Published::inspectorCollapsed:
    case Published::designEditorSession:
        return true;
    default:
        return false;
    }
}

// Whether only the search text and the tag filters changed: they narrow the
// list and set the filter bar, and nothing else shows them.
bool onlyFiltersDiffer(const LibraryPresentationIdentity& before, LibraryPresentationIdentity after) {
    // Works on its own copy: the three filter slots are made equal, so any difference left lies
    // elsewhere. If the search text and the document name both changed, the name still differs and
    // the full presentation runs.
    after.strings[0] = before.strings[0];
    after.sets[0] = before.sets[0];
    after.sets[1] = before.sets[1];
    return after == before;
}

} // namespace

StoriesSidebarView::StoriesSidebarView(AppStore& store)
    : Gtk::Box(Gtk::Orientation::VERTICAL, 0), m_store(store), m_header(store),
      m_tabs({tabTitle(LibrarySidebarTab::agent), tabTitle(LibrarySidebarTab::layers),
              tabTitle(LibrarySidebarTab::components)}),
      m_filters(store), m_list(store),
      m_layers(store,
               [this](const std::string& row) {
                   // The panel is the last member and does not exist yet while m_layers is
                   // constructed; it is reached only when this callback is called.
                   if (auto* shown = m_layers.row(row))
                       CanvasLayersView::scrollIntoView(m_panel.scroller(), *shown);
               }),
      m_agentConnect(store, m_agentURLCopied) {
    library_views::installStyle();
    add_css_class(InspectorStyle::kDarkScheme);
    set_size_request(kSidebarWidth, -1);
    library_views::setAccessibleLabel(*this, "Library");

    m_tabs.set_margin_start(14);
    m_tabs.set_margin_end(14);
    m_tabs.set_margin_top(14);
    m_tabs.set_margin_bottom(8);
    // The index is cast straight to the tab enum here and back again in present(), so the titles
    // given to m_tabs must stand in the enum's order.
    m_tabs.onSelect = [this](std::size_t index) {
        m_store.setLibrarySidebarTab(static_cast<LibrarySidebarTab>(index));
    };
    m_controls.append(m_tabs);
    // The rows for a typed key are shown in the frame that shows the key,
    // not in the one after it: each frame of a large list costs as much as
    // the new rows.
    m_filters.onSearchTyped = [this] { presentIfChanged(); };
    m_controls.append(m_filters);
    auto* line = Gtk::make_managed<Gtk::Box>();
    line->set_size_request(-1, 1);
    line->add_css_class(InspectorStyle::kDivider);
    m_controls.append(*line);
    m_controls.append(m_summarySlot);

    auto* explanation =
        &library_views::makeLabel("Agents work on this file through Morvex's local connection.",
                                  {"library-caption"}, Pango::EllipsizeMode::NONE);
    explanation->set_wrap(true);
    explanation->set_single_line_mode(false);
    m_agentContent.set_margin(14);
    m_agentContent.append(*explanation);
    m_agentContent.append(m_agentConnect);

    m_panel.setHeader(m_header);
    m_panel.setControls(&m_controls);
    m_panel.set_vexpand(true);
    append(m_panel);

    m_subscription = m_store.observe([this](AppStore::Published property) {
        if (!neverShown(property)) schedulePresentation();
    });
    signal_map().connect([this] {
        // Only the first showing may load the catalog; later hiding and showing returns here.
        if (std::exchange(m_mappedBefore, true)) return;
        if (m_store.catalog().sections.empty()) m_store.refreshCatalog();
    });
    // No identity is stored yet, so this first call takes the full path and fills the sidebar
    // before it is shown.
    presentIfChanged();
}

// Each of these callbacks captures this sidebar, and the main loop or the store could otherwise
// call it after it is gone.
StoriesSidebarView::~StoriesSidebarView() {
    m_pendingPresentation.disconnect();
    m_footerMenuClosed.disconnect();
    m_subscription.cancel();
}

void StoriesSidebarView::schedulePresentation() {
    // Widgets are never rebuilt inside their own click, and a burst of
    // changes costs one snapshot.
    if (m_pendingPresentation.connected()) return;
    m_pendingPresentation = Glib::signal_idle().connect(
        [this] {
            presentIfChanged();
            return false;
        },
        kViewUpdatePriority);
}

void StoriesSidebarView::presentIfChanged() {
    // A direct call, as from the search field, makes a waiting idle run needless. In the idle run
    // itself this lets a change published during the presentation schedule another run, which
    // schedulePresentation() would otherwise take for already pending.
    m_pendingPresentation.disconnect();
    auto identity = LibraryPresentationIdentity::make(m_store);
    if (m_identity && *m_identity == identity) return;
    bool filtersOnly = m_identity && onlyFiltersDiffer(*m_identity, identity);
    // Must come before the new identity is stored: the old one stays, so the run after the menu
    // closes still sees the difference. Filter changes need not wait, since they leave the footer
    // alone.
    if (!filtersOnly && waitsForFooterMenu()) return;
    m_identity = std::move(identity);
    if (filtersOnly)
        presentFilters();
    else
        present();
}

bool StoriesSidebarView::waitsForFooterMenu() {
    auto* row = m_footer ? m_footer->statusRow() : nullptr;
    auto* menu = row ? row->optionsButton().get_popover() : nullptr;
    if (!menu || !menu->get_visible()) return false;
    // Several changes may arrive while the menu is open; one connection is enough for them all.
    if (!m_footerMenuClosed.connected())
        m_footerMenuClosed = menu->signal_closed().connect([this] {
            // Disconnected so that the next wait can connect anew. The presentation is scheduled,
            // not run, to keep the footer from being replaced inside its own menu's signal.
            m_footerMenuClosed.disconnect();
            schedulePresentation();
        });
    return true;
}

void StoriesSidebarView::presentIfRenamed() {
    // Comparing the name alone avoids building an identity when a save did not rename the
    // document.
    if (m_identity && m_identity->documentName() == m_store.model().documentDisplayName()) return;
    presentIfChanged();
}

void StoriesSidebarView::presentFilters() {
    ++m_presentations;
    auto tab = m_store.librarySidebarTab();
    if (tab == LibrarySidebarTab::components) m_filters.reload();
    presentContent(tab);
}

void StoriesSidebarView::present() {
    ++m_presentations;
    auto tab = m_store.librarySidebarTab();
    m_header.reload();
    m_tabs.setSelected(static_cast<std::size_t>(tab));

    bool components = tab == LibrarySidebarTab::components;
    m_filters.set_visible(components);
    if (components) m_filters.reload();

    // Removing the managed summary from its slot lets go of the old widget, so the pointer is
    // cleared at once, and stays null on the other tabs.
    if (m_summary) m_summarySlot.remove(*m_summary);
    m_summary = nullptr;
    if (components) {
        m_summary = Gtk::make_managed<PreviewRecoverySummary>(m_store);
        m_summarySlot.append(*m_summary);
    }

    presentContent(tab);
    presentFooter(tab);
}

void StoriesSidebarView::showAgentConversation(std::shared_ptr<AgentConversation> conversation) {
    // Replacing the panel takes the old one out of the content slot first.
    if (m_agentPanel && m_content == m_agentPanel.get()) showContent(m_agentContent, true, "");
    m_agentPanel = std::make_unique<AgentPanelView>(m_store, std::move(conversation));
    // Calls presentContent() directly, past the identity check, as the panel is handed in here
    // rather than read from the store. On another tab the panel waits until the agent tab is
    // presented.
    if (m_store.librarySidebarTab() == LibrarySidebarTab::agent) presentContent(LibrarySidebarTab::agent);
}

void StoriesSidebarView::presentContent(LibrarySidebarTab tab) {
    // An earlier empty state goes away when other content replaces it, so its pointer must not
    // outlast this call.
    m_emptyState = nullptr;
    std::string identity = tabTitle(tab);
    switch (tab) {
    case LibrarySidebarTab::agent:
        if (m_agentPanel)
            showContent(*m_agentPanel, false, identity);
        else
            showContent(m_agentContent, true, identity);
        return;
    case LibrarySidebarTab::layers:
        m_layers.reload();
        showContent(m_layers, true, identity);
        return;
    case LibrarySidebarTab::components:
        break;
    }
    m_list.reload();
    if (!m_list.isEmpty()) {
        // Only a list coming back from other content starts at the top; one already shown keeps
        // its scroll position through a reload.
        if (m_content != &m_list) m_list.scrollToTop();
        showContent(m_list, false, identity);
        return;
    }
    // A new widget each time, so showContent() sees a different pointer and replaces the old one
    // even under the same identity.
    m_emptyState = Gtk::make_managed<LibraryEmptyState>(m_store, m_instructionsCopied);
    showContent(*m_emptyState, true, identity + ".empty");
}

void StoriesSidebarView::showContent(Gtk::Widget& content, bool scrollsContent, const std::string& identity) {
    // Setting the same content again is skipped, which leaves the widget in place in the panel
    // while its own reload changes what it shows.
    if (m_content == &content && m_contentIdentity == identity) return;
    m_content = &content;
    m_contentIdentity = identity;
    m_panel.setContent(content, scrollsContent, identity);
}

void StoriesSidebarView::presentFooter(LibrarySidebarTab tab) {
    m_footer = nullptr;
    if (tab != LibrarySidebarTab::agent && AgentConnectFooter::isShown(m_store))
        m_footer = Gtk::make_managed<AgentConnectFooter>(m_store, m_agentURLCopied);
    // Passing null leaves the panel without a footer, and waitsForFooterMenu() then finds no menu
    // to wait for.
    m_panel.setFooter(m_footer);
}

} // namespace morvex
