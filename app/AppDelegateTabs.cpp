/*
 * Keeps the open tabs, decides which one each window shows, and makes the GTK windows follow. Tabs
 * with the same group id share a window; m_contexts holds the open tabs in strip order,
 * m_placedTabs those that have been shown, and m_frontTabs the tab in front for each group.
 * Methods that open, move or close tabs change this state first and then call arrangeWindows,
 * directly or through activateTab and showWindow, which creates, reuses, fills and closes windows
 * to match. After that, bumpRevision redraws the strips and checkpointSession stores the
 * arrangement.
 */
#include "app/AppDelegate.h"
#include "app/DocumentPage.h"
#include "app/DocumentWindow.h"
#include "app/MorvexDocumentContext.h"
#include "app/TabRules.h"
#include "app/TabShellViews.h"
#include "canvas/CanvasView.h"
#include "canvas/CanvasViewCore.h"
#include "cloud/controller/CloudDocumentController.h"
#include "document/CanvasModel.h"
#include "store/AppStore.h"

#include <algorithm>
#include <gtkmm/application.h>

namespace morvex {

// Returns null for an id that is no longer open, so callers holding an old id, such as a strip
// button, can pass it without checking first.
AppDelegate::Context AppDelegate::context(const Uuid& tabID) const {
    for (const auto& tab : m_contexts)
        if (tab->tabID() == tabID) return tab;
    return nullptr;
}

AppDelegate::Context AppDelegate::contextOf(const AppStore& store) const {
    for (const auto& tab : m_contexts)
        if (&tab->store() == &store) return tab;
    return nullptr;
}

// Leaves Home out and keeps the order of m_contexts, which is the order in the tab strip.
// Neighbour selection and the choice of a replacement count positions in this list.
AppDelegate::Contexts AppDelegate::groupTabs(const Uuid& groupID) const {
    Contexts tabs;
    for (const auto& tab : m_contexts)
        if (!tab->isHome() && tab->tabGroupID() == groupID) tabs.push_back(tab);
    return tabs;
}

AppDelegate::Contexts AppDelegate::tabs(const AppStore& store) const {
    auto tab = contextOf(store);
    return tab ? groupTabs(tab->tabGroupID()) : Contexts{};
}

DocumentWindow* AppDelegate::windowOf(const Uuid& groupID) const {
    for (const auto& window : m_windows)
        if (window->groupID() == groupID) return window.get();
    return nullptr;
}

std::vector<DocumentWindow*> AppDelegate::windows() const {
    std::vector<DocumentWindow*> windows;
    for (const auto& window : m_windows)
        windows.push_back(window.get());
    return windows;
}

// True for the front tab of its group while its window is visible. With several windows, several
// tabs can be shown at once, though there is one m_activeContext.
bool AppDelegate::isShown(const MorvexDocumentContext& context) const {
    auto front = m_frontTabs.find(context.tabGroupID());
    if (front == m_frontTabs.end() || front->second != context.tabID()) return false;
    auto* window = context.window();
    return window && window->get_visible();
}

Gtk::Window* AppDelegate::documentWindow() const {
    auto showsTab = [&](const DocumentWindow* window) {
        return window && window->get_visible() && m_frontTabs.contains(window->groupID());
    };
    // The window with the keyboard focus, else the active tab's.
    for (const auto& window : m_windows)
        if (window->is_active() && showsTab(window.get())) return window.get();
    if (m_activeContext && showsTab(m_activeContext->window())) return m_activeContext->window();
    return nullptr;
}

AppDelegate::Context AppDelegate::documentWindowContext() const {
    auto* window = dynamic_cast<DocumentWindow*>(documentWindow());
    if (!window) return nullptr;
    auto front = m_frontTabs.find(window->groupID());
    return front == m_frontTabs.end() ? nullptr : context(front->second);
}

// The new tab is in the list but not placed, so arrangeWindows gives it no window until showWindow
// is called for it.
AppDelegate::Context AppDelegate::makeContext() {
    auto tab = MorvexDocumentContext::create(m_queue);
    configure(tab);
    m_contexts.push_back(tab);
    return tab;
}

// Without inNewWindow the tab joins the group of the focused document window. With it, the tab
// keeps its own group, and arrangeWindows makes a window if that group has none. The group must be
// settled before m_frontTabs is written, since that map is keyed by it.
void AppDelegate::showWindow(const Context& tab, bool inNewWindow) {
    if (auto front = documentWindowContext(); !inNewWindow && front && front != tab)
        tab->setTabGroupID(front->tabGroupID());
    m_placedTabs.insert(tab->tabID());
    m_activeContext = tab;
    m_frontTabs[tab->tabGroupID()] = tab->tabID();
    arrangeWindows(tab);
    syncWindowMetadata(tab);
    repointEndpoint(tab);
    bumpRevision();
    checkpointSession();
}

// A tab that was never shown takes the longer way through showWindow, which can also change its
// group; a placed tab stays in its group and comes to the front there.
void AppDelegate::activateTab(const Context& tab) {
    if (!m_placedTabs.contains(tab->tabID())) return showWindow(tab, false);
    m_activeContext = tab;
    m_frontTabs[tab->tabGroupID()] = tab->tabID();
    arrangeWindows(tab);
    repointEndpoint(tab);
    bumpRevision();
    checkpointSession();
}

void AppDelegate::selectTab(const Uuid& tabID) {
    if (auto tab = context(tabID)) activateTab(tab);
}

void AppDelegate::closeTab(const Uuid& tabID) {
    if (auto tab = context(tabID)) requestClose(tab);
}

// Home cannot be closed this way. The answer may come after the tab or the delegate has gone, so
// both are looked up again before close is called.
void AppDelegate::requestClose(const Context& tab) {
    if (tab->isHome() || !isOpen(*tab)) return;
    std::weak_ptr<AppDelegate*> lifetime = m_lifetime;
    std::weak_ptr<MorvexDocumentContext> weak = tab;
    tab->confirmClose([lifetime, weak](bool mayClose) {
        auto alive = lifetime.lock();
        auto closing = weak.lock();
        if (mayClose && alive && closing) (*alive)->close(closing, true);
    });
}

// The tab is taken by value: this copy keeps it alive after it leaves m_contexts, while its page,
// window and callbacks are still being taken apart.
void AppDelegate::close(Context tab, bool closeWindow) {
    if (m_isTerminating || !isOpen(*tab)) return;
    bool wasShown = tab == m_activeContext || isShown(*tab);
    Context replacement;
    // The replacement is chosen while the tab is still in its group, because replacementTab needs
    // its position: for A, B, C with B closing, closing is 1. When it finds no slot, the group's
    // Home takes over. A tab in the background needs no replacement.
    if (wasShown) {
        auto group = groupTabs(tab->tabGroupID());
        std::vector<TabSlot> slots;
        std::size_t closing = 0;
        for (std::size_t i = 0; i < group.size(); ++i) {
            if (group[i] == tab) closing = i;
            slots.push_back({group[i]->tabID(), group[i]->tabGroupID(), isShown(*group[i])});
        }
        auto index = replacementTab(slots, closing);
        replacement = index ? group[*index] : homeContext(tab);
    }

    std::erase(m_contexts, tab);
    // Cut off before the tab is stopped, so that late changes or a finished save no longer call
    // back on behalf of a closed tab.
    tab->onChange = nullptr;
    if (m_endpointWaitsForOpenings) startEndpointOnceOpened();
    tab->onCloseAfterSave = nullptr;
    tab->cloudDocuments()->setAfterSave({});
    // homeContext may already have put a new Home in front of this group, so the entry goes only
    // if it still names the closing tab.
    if (auto front = m_frontTabs.find(tab->tabGroupID());
        front != m_frontTabs.end() && front->second == tab->tabID())
        m_frontTabs.erase(front);
    m_placedTabs.erase(tab->tabID());
    m_metadata.erase(tab->tabID());
    // The page leaves its window whatever `closeWindow` says: one window holds
    // many tabs here, and the tab's own part of it is its page.
    (void)closeWindow;
    if (auto* window = tab->window()) window->removePage(tab->page());
    tab->setWindow(nullptr);
    tab->stop();

    if (wasShown && replacement) {
        m_activeContext = replacement;
        activateTab(replacement);
    } else {
        // The closed tab was not in view, so windows are tidied without bringing one forward.
        arrangeWindows();
    }
    bumpRevision();
    checkpointSession();
}

// Gives the group's Home, made on first need. A new one is shown with inNewWindow true so that it
// stays in this group; with false it would move to the group of the focused window. An existing
// one is returned without coming to the front.
AppDelegate::Context AppDelegate::homeContext(const Context& tab) {
    for (const auto& candidate : m_contexts)
        if (candidate->isHome() && candidate->tabGroupID() == tab->tabGroupID()) return candidate;
    auto home = makeContext();
    home->setHome(true);
    home->setTabGroupID(tab->tabGroupID());
    showWindow(home, true);
    return home;
}

void AppDelegate::showHome(const AppStore& store) {
    auto tab = contextOf(store);
    if (!tab) return;
    auto home = homeContext(tab);
    // An existing Home has not been brought forward by homeContext, so that is done here.
    if (m_placedTabs.contains(home->tabID())) {
        m_frontTabs[home->tabGroupID()] = home->tabID();
        arrangeWindows(home);
    }
    m_activeContext = home;
    bumpRevision();
}

// A tab alone in its group is left where it is, since it already has the window to itself.
void AppDelegate::detachTab(const Uuid& tabID) {
    auto tab = context(tabID);
    if (!tab || tab->isHome()) return;
    auto group = groupTabs(tab->tabGroupID());
    auto other = std::find_if(group.begin(), group.end(), [&](const Context& c) { return c != tab; });
    if (other == group.end()) return;
    auto staying = *other;
    tab->setTabGroupID(Uuid::random());
    // The order decides who keeps the window. Activating the staying tab first gives the old group
    // a front tab, so its window remains in use and the detached tab gets a new one. The other way
    // round, the old window would still hold the detached page with no front tab for its group,
    // and arrangeWindows would hand it to the new group.
    activateTab(staying);
    activateTab(tab);
    if (auto* window = tab->window()) window->maximize();
}

// Puts the tab just before the target, in the target's group. With A, B, C in one group, moving C
// before A gives C, A, B. If the tab leaves another group, that group's first remaining tab is
// activated there, and the moved tab last, so that it ends up active.
void AppDelegate::moveTab(const Uuid& tabID, const Uuid& beforeTabID) {
    if (tabID == beforeTabID) return;
    auto moving = context(tabID);
    auto target = context(beforeTabID);
    if (!moving || !target) return;
    auto oldGroup = moving->tabGroupID();
    Context staying;
    for (const auto& candidate : m_contexts)
        if (candidate != moving && !candidate->isHome() && candidate->tabGroupID() == oldGroup) {
            staying = candidate;
            break;
        }
    // Has to run before the group changes, because orderOut finds the front entry through the
    // tab's group id.
    orderOut(*moving);
    moving->setTabGroupID(target->tabGroupID());
    // The tab is taken out before the target is looked up, as erasing shifts positions. The local
    // shared pointer keeps it alive in between.
    std::erase(m_contexts, moving);
    m_contexts.insert(std::find(m_contexts.begin(), m_contexts.end(), target), moving);
    if (staying && oldGroup != moving->tabGroupID()) activateTab(staying);
    activateTab(moving);
}

// Moves the other document tabs into the front window's group. Homes of other groups keep their
// group but lose their place in front, so those groups have no front tab left and activateTab
// closes their windows.
void AppDelegate::mergeDocumentWindows() {
    auto front = documentWindowContext();
    if (!front) return;
    for (const auto& tab : m_contexts) {
        if (tab == front) continue;
        if (tab->isHome()) {
            if (tab->tabGroupID() != front->tabGroupID()) orderOut(*tab);
            continue;
        }
        orderOut(*tab);
        tab->setTabGroupID(front->tabGroupID());
    }
    activateTab(front);
}

void AppDelegate::cycleWindows() {
    // Creation order: a fixed order that reaches every window in turn.
    std::vector<DocumentWindow*> candidates;
    for (const auto& window : m_windows)
        if (window->get_visible() && m_frontTabs.contains(window->groupID()))
            candidates.push_back(window.get());
    if (candidates.size() < 2) return;
    // The active window may be one that is not a candidate, such as a dialog; cycling then starts
    // at the first document window.
    auto key = std::find(candidates.begin(), candidates.end(), m_application.get_active_window());
    std::size_t next =
        key == candidates.end() ? 0 : cycledIndex(key - candidates.begin(), candidates.size(), 1);
    candidates[next]->present();
    mainWindowDidBecomeKey(*candidates[next]);
}

// Only clears the tab's place in front of its group. Pages and windows stay as they are until the
// next arrangeWindows.
void AppDelegate::orderOut(const MorvexDocumentContext& tab) {
    auto front = m_frontTabs.find(tab.tabGroupID());
    if (front != m_frontTabs.end() && front->second == tab.tabID()) m_frontTabs.erase(front);
}

void AppDelegate::newTab(bool inNewWindow) {
    auto tab = makeContext();
    tab->reset();
    showWindow(tab, inNewWindow);
}

void AppDelegate::selectNeighbourTab(int step) {
    if (!m_activeContext) return;
    auto list = tabs(m_activeContext->store());
    auto found = std::find(list.begin(), list.end(), m_activeContext);
    // Home is not in the list, so stepping from Home does nothing.
    if (found == list.end()) return;
    activateTab(list[cycledIndex(found - list.begin(), list.size(), step)]);
}

// Brings the window title and the strip up to date with the tab's model. A tab without a window is
// passed over. The autosave is scheduled before the comparison below, so it is asked for even when
// nothing visible has changed.
void AppDelegate::syncWindowMetadata(const Context& tab) {
    auto* window = tab->window();
    if (!window) return;
    if (!tab->isHome()) tab->cloudDocuments()->scheduleAutosave();
    auto& model = tab->model();
    std::string title = tab->isHome() ? "Home" : tab->displayName();
    bool edited = !tab->isHome() && (model.needsSavePrompt() || model.saveFailed());
    std::string path = model.fileURL() ? model.fileURL()->string() : std::string();
    bool workspace = model.workspaceReference().has_value();
    TabMetadata metadata{title, path, edited, workspace, tab->showsOpening()};
    if (auto front = m_frontTabs.find(window->groupID());
        front != m_frontTabs.end() && front->second == tab->tabID())
        window->set_title(edited ? "• " + title : title);
    auto known = m_metadata.find(tab->tabID());
    // Unchanged metadata ends here; otherwise every sync would redraw all strips and notify the
    // observers.
    if (known != m_metadata.end() && known->second == metadata) return;
    m_metadata[tab->tabID()] = std::move(metadata);
    bumpRevision();
}

void AppDelegate::repointEndpoint(const Context& tab) {
    // Requests without a session go to the tab shown or focused last; Home never counts.
    if (!tab->isHome()) m_endpointContext = tab;
}

void AppDelegate::bumpRevision() {
    ++m_revision;
    for (const auto& window : m_windows)
        updateTabStrip(*window);
    m_revisionObservers.notify();
}

// Rebuilds the whole strip from the models. Home is not an item in it and shows through homeActive
// instead.
void AppDelegate::updateTabStrip(DocumentWindow& window) {
    TabStripState state;
    auto front = m_frontTabs.find(window.groupID());
    auto frontTab = front == m_frontTabs.end() ? nullptr : context(front->second);
    state.homeActive = frontTab && frontTab->isHome();
    for (const auto& tab : groupTabs(window.groupID())) {
        const auto& model = tab->model();
        TabStripItem item;
        item.tabID = tab->tabID();
        item.title = tab->displayName();
        item.tooltip = model.fileURL() ? model.fileURL()->string() : item.title;
        item.isWorkspaceDocument = model.workspaceReference().has_value();
        // A local document is marked while it needs saving. A cloud or workspace document in the
        // same state is not, and gets the mark only when a save has failed.
        item.showsUnsavedMark =
            (!model.cloudReference() && !model.workspaceReference() && model.needsSavePrompt()) ||
            model.saveFailed();
        item.isActive = tab == frontTab;
        item.isOpening = tab->showsOpening();
        state.tabs.push_back(std::move(item));
    }
    window.tabStrip().update(state);
    // The trailing controls belong to the tab in front; with Home or nothing in front the list is
    // empty, which clears those of the tab before.
    auto* views = frontTab && !frontTab->isHome() ? frontTab->shellViews() : nullptr;
    window.tabStrip().setTrailingControls(views ? views->stripControls() : std::vector<Gtk::Widget*>{});
}

TabStripActions AppDelegate::tabStripActions() {
    std::weak_ptr<AppDelegate*> lifetime = m_lifetime;
    // Wraps an action so that it gets the delegate only while that is alive; a click after its end
    // does nothing.
    auto with = [lifetime](auto action) {
        return [lifetime, action](auto&&... arguments) {
            if (auto alive = lifetime.lock()) action(**alive, arguments...);
        };
    };
    return TabStripActions{
        .showHome = with([](AppDelegate& self) {
            if (self.m_activeContext) self.showHome(self.m_activeContext->store());
        }),
        .newTab = with([](AppDelegate& self) { self.newTab(false); }),
        .selectTab = with([](AppDelegate& self, const Uuid& id) { self.selectTab(id); }),
        .closeTab = with([](AppDelegate& self, const Uuid& id) { self.closeTab(id); }),
        .detachTab = with([](AppDelegate& self, const Uuid& id) { self.detachTab(id); }),
        .moveTab =
            with([](AppDelegate& self, const Uuid& id, const Uuid& before) { self.moveTab(id, before); }),
    };
}

DocumentWindow& AppDelegate::makeWindow(const Uuid& groupID) {
    auto window = std::make_unique<DocumentWindow>(groupID, m_menuBar, tabStripActions());
    // The raw pointer stays valid when the unique_ptr moves into m_windows, since the window
    // itself does not move.
    auto* raw = window.get();
    std::weak_ptr<AppDelegate*> lifetime = m_lifetime;
    raw->onCloseRequest = [lifetime, raw] {
        auto alive = lifetime.lock();
        if (!alive) return;
        AppDelegate& self = **alive;
        // The request is answered a turn later, when the window may be gone.
        auto windows = self.windows();
        // Compares addresses only, so raw is not read until it is known to be in the list. The
        // request then closes the front tab through the usual prompt, not the window directly.
        if (std::find(windows.begin(), windows.end(), raw) == windows.end()) return;
        auto front = self.m_frontTabs.find(raw->groupID());
        if (front == self.m_frontTabs.end()) return;
        if (auto tab = self.context(front->second)) self.requestClose(tab);
    };
    raw->onActiveChange = [lifetime, raw] {
        if (auto alive = lifetime.lock()) (*alive)->windowActivityChanged(*raw);
    };
    raw->showUpdates(*m_updater, [lifetime] {
        if (auto alive = lifetime.lock()) (*alive)->checkForUpdates();
    });
    m_application.add_window(*raw);
    m_windows.push_back(std::move(window));
    return *raw;
}

// Makes windows match m_frontTabs and m_placedTabs: stale entries go, each group gets a window,
// pages move to their group's window, and windows without a group in front are closed. A window is
// brought forward if it is new or shows the tab passed as front. While restoreSession builds its
// tabs, calls return at once, so half-built groups get no windows.
void AppDelegate::arrangeWindows(const Context& front) {
    if (m_arrangingDeferred) return;
    // A group keeps a front tab only while that tab is open, placed and still in the group.
    std::erase_if(m_frontTabs, [&](const auto& entry) {
        auto tab = context(entry.second);
        return !tab || tab->tabGroupID() != entry.first || !m_placedTabs.contains(tab->tabID());
    });

    std::vector<DocumentWindow*> made;
    for (const auto& [group, tabID] : m_frontTabs) {
        if (windowOf(group)) continue;
        // A window whose group is gone takes on the group of a tab it holds,
        // so a tab restored or moved into a new group keeps its window.
        DocumentWindow* reused = nullptr;
        for (const auto& window : m_windows) {
            if (m_frontTabs.contains(window->groupID())) continue;
            for (const auto& tab : m_contexts)
                if (tab->tabGroupID() == group && window->hasPage(tab->page())) reused = window.get();
            if (reused) break;
        }
        if (reused) {
            reused->setGroupID(group);
        } else {
            made.push_back(&makeWindow(group));
        }
    }

    for (const auto& tab : m_contexts) {
        if (!m_placedTabs.contains(tab->tabID())) continue;
        DocumentWindow* target =
            m_frontTabs.contains(tab->tabGroupID()) ? windowOf(tab->tabGroupID()) : nullptr;
        // The page leaves other windows before it is added, because a GTK widget can have one
        // parent at a time. A placed tab whose group has no front tab ends up without a window.
        for (const auto& window : m_windows)
            if (window.get() != target) window->removePage(tab->page());
        if (target) target->addPage(tab->page());
        tab->setWindow(target);
    }

    for (auto& window : m_windows) {
        auto entry = m_frontTabs.find(window->groupID());
        if (entry == m_frontTabs.end()) continue;
        auto tab = context(entry->second);
        window->showPage(tab->page());
        std::string title = tab->isHome() ? "Home" : tab->displayName();
        window->set_title(!tab->isHome() && tab->model().needsSavePrompt() ? "• " + title : title);
        updateTabStrip(*window);
        bool isNew = std::find(made.begin(), made.end(), window.get()) != made.end();
        // Other windows are updated in place and not presented, so they do not take the focus.
        if (isNew || (front && tab == front)) window->present();
    }

    // Windows whose group has no tab in front are done with. Every request
    // that lands here runs on a turn of its own, never inside a signal of the
    // window it may close.
    std::vector<std::unique_ptr<DocumentWindow>> closing;
    // Moving a window out leaves a null in m_windows, which the erase removes: W1, W2, W3 with W2
    // done becomes W1, null, W3 and then W1, W3. The list is thus complete again before a window
    // is taken apart.
    for (auto& window : m_windows)
        if (!m_frontTabs.contains(window->groupID())) closing.push_back(std::move(window));
    std::erase(m_windows, nullptr);
    for (auto& window : closing) {
        window->removeAllPages();
        m_application.remove_window(*window);
    }
    closing.clear();

    // Comes last because isShown reads the tab's window and its visibility, both of which may have
    // changed above.
    for (const auto& tab : m_contexts)
        tab->canvasView().core().setDocumentPresented(isShown(*tab));
}

} // namespace morvex
