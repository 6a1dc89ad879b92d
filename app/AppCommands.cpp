/*
 * Registers the application's actions with their shortcuts, builds the menu bar, and keeps labels
 * and enabled states in step with the active tab. attach() sets everything up in order: actions,
 * shortcuts, menus, observers, then a first refresh. An activated action is posted to the main
 * queue and looks up the active tab when it runs. In the other direction, a revision notice from
 * the delegate leads to updateEnabledStates(), which moves the store subscription to the active
 * tab's store and refreshes the View menu and the selection commands.
 */
#include "app/AppCommands.h"

#include "app/AppDelegate.h"
#include "app/CanvasToolsView.h"
#include "app/Clipboard.h"
#include "app/CommandBarCommands.h"
#include "app/FocusedTextEditing.h"
#include "app/MorvexDocumentContext.h"
#include "app/MorvexUpdater.h"
#include "app/TabRules.h"
#include "canvas/CanvasView.h"
#include "canvas/CanvasViewCore.h"
#include "cloud/controller/CloudDocumentController.h"
#include "document/RecentDocuments.h"
#include "platform/Logger.h"
#include "platform/MainQueue.h"
#include "store/AppStore.h"
#include "workspace/controller/WorkspaceDocumentController.h"

#include <gtkmm/application.h>

namespace morvex {

namespace {

// One action and the keys that trigger it. The name carries the "app." prefix of actions added to
// the application, while addAction() and m_actions use the bare name.
struct Accelerator {
    const char* action;
    std::vector<Glib::ustring> keys;
};

// Where a shortcut includes Shift, the key may arrive as the shifted symbol: on a US layout Shift
// and backslash give bar, so the stories sidebar lists both spellings.
const Accelerator kAccelerators[] = {
    {"app.new-canvas", {"<Control>n"}},
    {"app.new-tab", {"<Control>t"}},
    {"app.new-window", {"<Control><Shift>n"}},
    {"app.close-tab", {"<Control>w"}},
    {"app.open", {"<Control>o"}},
    {"app.open-from-workspace", {"<Control><Alt>o"}},
    {"app.home", {"<Control><Alt>1"}},
    {"app.save", {"<Control>s"}},
    {"app.save-copy", {"<Control><Shift>s"}},
    {"app.undo", {"<Control>z"}},
    {"app.redo", {"<Control><Shift>z"}},
    {"app.cut", {"<Control>x"}},
    {"app.copy", {"<Control>c"}},
    {"app.paste", {"<Control>v"}},
    {"app.duplicate", {"<Control>d"}},
    {"app.next-tab", {"<Control><Shift>bracketright", "<Control>Page_Down"}},
    {"app.previous-tab", {"<Control><Shift>bracketleft", "<Control>Page_Up"}},
    {"app.cycle-windows", {"<Control>grave"}},
    {"app.toggle-sidebars", {"<Control>backslash"}},
    {"app.toggle-stories-sidebar", {"<Control><Shift>backslash", "<Control>bar"}},
    {"app.toggle-inspector", {"<Control><Alt>i"}},
    {"app.open-command-bar", {"<Control>k"}},
    {"app.settings", {"<Control>comma"}},
    {"app.quit", {"<Control>q"}},
};

Glib::RefPtr<Gio::MenuItem> item(const Glib::ustring& title, const Glib::ustring& action) {
    return Gio::MenuItem::create(title, action);
}

} // namespace

AppCommands::AppCommands(Gtk::Application& application, MainQueue& queue)
    : m_application(application), m_queue(queue) {}

// Registers an action whose work is posted to the queue instead of running inside the activation
// signal. The closure is posted as a copy, because the same action can be activated again. The
// action is kept in m_actions under its bare name; code that enables it later looks it up there
// without a null check, so a name must be registered before it is used.
void AppCommands::addAction(const std::string& name, std::function<void()> action) {
    m_actions[name] =
        m_application.add_action(name, [this, action = std::move(action)] { m_queue.post(action); });
}

void AppCommands::attach(AppDelegate& delegate) {
    // The handlers below capture the bare delegate pointer, so the delegate has to outlive the
    // actions and the work they have queued.
    m_delegate = &delegate;
    auto* d = &delegate;
    auto activeStore = [d]() -> AppStore* {
        // Looked up on each call, so a command acts on the tab that is active when its queued work
        // runs, and gets null when there is none.
        const auto& tab = d->activeContext();
        return tab ? &tab->store() : nullptr;
    };
    addAction("new-canvas", [d] { d->newTab(false); });
    addAction("new-tab", [d] { d->newTab(false); });
    addAction("new-window", [d] { d->newTab(true); });
    addAction("close-tab", [d] {
        if (auto tab = d->documentWindowContext()) d->requestClose(tab);
    });
    addAction("open", [d] { d->openDocument(); });
    addAction("open-from-workspace", [d] {
        if (auto tab = d->activeContext())
            tab->workspaceDocuments()->setPanel(WorkspaceDocumentController::Panel::open);
    });
    // The cloud sheet signs in first when needed; what it opens comes up in a new tab.
    addAction("open-from-cloud", [d] {
        if (auto tab = d->activeContext())
            tab->cloudDocuments()->setPanel(CloudDocumentController::Panel::open);
    });
    addAction("home", [d, activeStore] {
        if (auto* store = activeStore()) d->showHome(*store);
    });
    addAction("save", [d] { d->save(); });
    addAction("save-copy", [d] { d->saveDocumentAs(); });
    auto& application = m_application;
    // A layer selected inside the selected frame makes the command that frame's page editor's.
    auto pageEditorTakes = [d](std::string_view name) {
        // False without a tab or on Home, where the canvas view is not asked at all; the caller
        // then goes on to the store.
        const auto& tab = d->activeContext();
        return tab && !tab->isHome() && tab->canvasView().core().sendEditCommandToPageEditor(name);
    };
    // Each key goes to a focused text field first, then to the canvas.
    auto editCommand = [&application, activeStore, pageEditorTakes](std::optional<TextEdit> textEdit,
                                                                    std::string name) {
        // The outer lambda runs once, at registration, and returns the handler. The handler copies
        // the helpers, since they are locals of attach() and are gone by the time the action
        // fires. The first taker that accepts the command ends it, so one key press never edits
        // both a text field and the canvas.
        return [&application, activeStore, pageEditorTakes, textEdit, name] {
            // Duplicate and delete pass no text edit, so they skip the focused field and start
            // with the page editor.
            if (textEdit && sendToFocusedText(application, *textEdit)) return;
            if (pageEditorTakes(name)) return;
            if (auto* store = activeStore()) store->handleCanvasCommand(name);
        };
    };
    addAction("undo", editCommand(TextEdit::undo, "undo"));
    addAction("redo", editCommand(TextEdit::redo, "redo"));
    addAction("cut", editCommand(TextEdit::cut, "cut"));
    addAction("copy", editCommand(TextEdit::copy, "copy"));
    addAction("paste", [&application, activeStore, pageEditorTakes] {
        // Paste starts with the same two takers as editCommand but needs its own handler, as its
        // last step depends on what the clipboard holds.
        if (sendToFocusedText(application, TextEdit::paste)) return;
        if (pageEditorTakes("paste")) return;
        auto* store = activeStore();
        if (!store) return;
        // A copied picture has no canvas items: it is inserted as an image instead.
        if (!clipboardHoldsOnlyAnImage()) {
            store->handleCanvasCommand("paste");
            return;
        }
        // The bytes arrive later, so the callback holds the store weakly: if the store is gone by
        // then, the picture is dropped. A failed read is logged, an empty result is ignored, and
        // only real bytes are inserted.
        readImageFromClipboard([weak = store->weak_from_this()](Result<std::optional<std::string>> bytes) {
            auto alive = weak.lock();
            if (!alive) return;
            if (!bytes) return logInfo("clipboard", bytes.error().message);
            if (*bytes) alive->insertImageData(std::move(**bytes));
        });
    });
    addAction("duplicate", editCommand(std::nullopt, "duplicate"));
    addAction("delete", editCommand(std::nullopt, "delete"));
    addAction("insert-image", [d, activeStore] {
        if (auto* store = activeStore()) askForImageToInsert(d->documentWindow(), *store);
    });
    addAction("next-tab", [d] { d->selectNeighbourTab(1); });
    addAction("previous-tab", [d] { d->selectNeighbourTab(-1); });
    addAction("move-tab-to-new-window", [d] {
        if (const auto& tab = d->activeContext()) d->detachTab(tab->tabID());
    });
    addAction("merge-all-windows", [d] { d->mergeDocumentWindows(); });
    addAction("cycle-windows", [d] { d->cycleWindows(); });
    addAction("reconnect-project", [activeStore] {
        if (auto* store = activeStore()) store->presentReconnectPanel();
    });
    addAction("toggle-sidebars", [activeStore] {
        if (auto* store = activeStore()) store->toggleSidebars();
    });
    addAction("toggle-stories-sidebar", [activeStore] {
        // Passing the collapsed state as the wish to show makes this a toggle: collapsed gives
        // true and shows the sidebar, open gives false and hides it. The inspector's action works
        // the same way.
        if (auto* store = activeStore()) store->showLibrarySidebar(store->sidebarCollapsed());
    });
    addAction("toggle-inspector", [activeStore] {
        if (auto* store = activeStore()) store->showInspector(store->inspectorCollapsed());
    });
    addAction("clear-recents", [] { RecentDocuments::shared().clear(); });
    addAction("quit", [d] { d->requestQuit(); });
    addAction("check-for-updates", [d] { d->checkForUpdates(); });
    // Enabled only while no check runs.
    m_updaterObserver = d->updater().observe(
        [this, d] { m_actions["check-for-updates"]->set_enabled(d->updater().canCheckForUpdates()); });
    addCommandBarActions(delegate);
    // This action takes a path as its parameter, which addAction() has no room for, so it is
    // registered directly and does its own posting. The parameter type must match the target that
    // rebuildRecentMenu() puts on its items, or GTK will not activate them.
    m_actions["open-recent"] = m_application.add_action_with_parameter(
        "open-recent", Glib::Variant<Glib::ustring>::variant_type(),
        [this, d](const Glib::VariantBase& parameter) {
            // Copied into a string of its own first, because the variant is only lent for the
            // length of the call.
            std::string path = Glib::VariantBase::cast_dynamic<Glib::Variant<Glib::ustring>>(parameter).get();
            m_queue.post([d, path] { d->openDocumentInTab(path); });
        });
    for (const auto& accelerator : kAccelerators)
        m_application.set_accels_for_action(accelerator.action, accelerator.keys);

    // The recent files and the View items go into the menu bar while still empty. A Gio menu
    // reports its changes, so refilling those two models later updates the menus in place.
    buildMenus();
    m_revisionObserver = delegate.observeRevision([this] { updateEnabledStates(); });
    m_recentsObserver = RecentDocuments::shared().observe([this] {
        rebuildRecentMenu();
        updateEnabledStates();
    });
    // Run once by hand, so the menus and states are right before any observer reports a change.
    rebuildRecentMenu();
    updateEnabledStates();
}

// Registers the command bar's actions under the names its own command table gives, so the bar and
// the application cannot drift apart on them. Each handler receives the tab active at that moment
// and does nothing without one.
void AppCommands::addCommandBarActions(AppDelegate& delegate) {
    auto* d = &delegate;
    auto add = [this, d](CommandBarCommand::Id id, std::function<void(MorvexDocumentContext&)> action) {
        addAction(std::string(commandBarCommand(id).action), [d, action = std::move(action)] {
            if (const auto& tab = d->activeContext()) action(*tab);
        });
    };
    using Id = CommandBarCommand::Id;
    // New File is the File menu's "New Canvas", already an action of its own.
    add(Id::comment, [](MorvexDocumentContext& tab) { tab.store().chooseTool(CanvasTool::comment); });
    add(Id::newDesign, [](MorvexDocumentContext& tab) {
        tab.store().insertHTMLFrameElement(HTMLFrameElement::Kind::frame);
    });
    const std::pair<Id, CanvasModel::StackMove> stackMoves[] = {
        {Id::bringForward, CanvasModel::StackMove::forward},
        {Id::sendBackward, CanvasModel::StackMove::backward},
        {Id::bringToFront, CanvasModel::StackMove::toFront},
        {Id::sendToBack, CanvasModel::StackMove::toBack},
    };
    // The command's title is also the name handed to editCanvas(). It is copied into the handler
    // together with the move, as the table of moves is a local that ends with this function.
    for (auto [id, move] : stackMoves)
        add(id, [move, name = commandBarCommand(id).title](MorvexDocumentContext& tab) {
            auto& store = tab.store();
            store.editCanvas(name, [&store, move] {
                // The selection is read when the command runs, not when it is registered.
                store.model().reorderItems(store.canvasView().selectedNodeIDs(), move);
            });
        });
    add(Id::fitCanvas, [](MorvexDocumentContext& tab) { tab.canvasView().fitAll(); });
    // Sets both panels to the same state, whatever they were: with the library open and the
    // inspector collapsed, true leaves both shown and false leaves both hidden.
    auto showSidePanels = [](bool shown) {
        return [shown](MorvexDocumentContext& tab) {
            tab.store().showLibrarySidebar(shown);
            tab.store().showInspector(shown);
        };
    };
    add(Id::showSidebars, showSidePanels(true));
    add(Id::hideSidebars, showSidePanels(false));
    addAction("open-command-bar", [d] {
        const auto& tab = d->activeContext();
        if (tab) tab->store().setCommandBarPresented(true);
    });
}

// Builds the fixed part of the menu bar. It must run once only, as a second call would append
// File, Edit, View and Window again. Each nested menu added as a section is set apart from its
// neighbours by a separator.
void AppCommands::buildMenus() {
    auto file = Gio::Menu::create();
    auto creating = Gio::Menu::create();
    creating->append_item(item("New Canvas", "app.new-canvas"));
    creating->append_item(item("New Tab", "app.new-tab"));
    creating->append_item(item("New Window", "app.new-window"));
    file->append_section(creating);
    auto opening = Gio::Menu::create();
    opening->append_item(item("Open…", "app.open"));
    auto recent = Gio::Menu::create();
    // The files have a section of their own, so rebuildRecentMenu() can empty it without removing
    // "Clear Menu".
    recent->append_section(m_recentFiles);
    auto clearing = Gio::Menu::create();
    clearing->append_item(item("Clear Menu", "app.clear-recents"));
    recent->append_section(clearing);
    opening->append_submenu("Open Recent", recent);
    opening->append_item(item("Open from Workspace…", "app.open-from-workspace"));
    opening->append_item(item("Open from Cloud…", "app.open-from-cloud"));
    opening->append_item(item("Home", "app.home"));
    file->append_section(opening);
    auto saving = Gio::Menu::create();
    saving->append_item(item("Close Tab", "app.close-tab"));
    saving->append_item(item("Save", "app.save"));
    saving->append_item(item("Save a Copy…", "app.save-copy"));
    file->append_section(saving);
    auto project = Gio::Menu::create();
    project->append_item(item("Reconnect Storybook Project…", "app.reconnect-project"));
    file->append_section(project);
    // The action belongs to the settings window, one for the application.
    auto settings = Gio::Menu::create();
    settings->append_item(item("Settings…", "app.settings"));
    settings->append_item(item("Check for Updates…", "app.check-for-updates"));
    file->append_section(settings);
    auto quitting = Gio::Menu::create();
    quitting->append_item(item("Quit", "app.quit"));
    file->append_section(quitting);
    m_menuBar->append_submenu("File", file);

    auto edit = Gio::Menu::create();
    auto history = Gio::Menu::create();
    history->append_item(item("Undo", "app.undo"));
    history->append_item(item("Redo", "app.redo"));
    edit->append_section(history);
    auto clipboard = Gio::Menu::create();
    clipboard->append_item(item("Cut", "app.cut"));
    clipboard->append_item(item("Copy", "app.copy"));
    clipboard->append_item(item("Paste", "app.paste"));
    clipboard->append_item(item("Duplicate", "app.duplicate"));
    clipboard->append_item(item("Delete", "app.delete"));
    edit->append_section(clipboard);
    auto inserting = Gio::Menu::create();
    inserting->append_item(item("Insert image", "app.insert-image"));
    edit->append_section(inserting);
    m_menuBar->append_submenu("Edit", edit);

    // Filled by rebuildViewMenu(), since its titles depend on which panels are hidden.
    m_menuBar->append_submenu("View", m_viewItems);

    auto window = Gio::Menu::create();
    auto tabs = Gio::Menu::create();
    tabs->append_item(item("Next Tab", "app.next-tab"));
    tabs->append_item(item("Previous Tab", "app.previous-tab"));
    tabs->append_item(item("Move Tab to New Window", "app.move-tab-to-new-window"));
    tabs->append_item(item("Merge All Windows", "app.merge-all-windows"));
    window->append_section(tabs);
    auto cycling = Gio::Menu::create();
    cycling->append_item(item("Cycle Through Windows", "app.cycle-windows"));
    window->append_section(cycling);
    m_menuBar->append_submenu("Window", window);
}

// Refills the recent files from scratch, in the order the shared list gives them.
void AppCommands::rebuildRecentMenu() {
    m_recentFiles->remove_all();
    const auto& urls = RecentDocuments::shared().urls();
    if (urls.empty()) {
        // An item without an action is shown disabled.
        m_recentFiles->append_item(Gio::MenuItem::create("No Recent Documents", ""));
        return;
    }
    for (const auto& url : urls) {
        auto entry = Gio::MenuItem::create(recentTitle(url), "");
        // The path travels as a typed target and not as part of a detailed action name, where
        // special characters in it could be parsed as syntax.
        entry->set_action_and_target("app.open-recent", Glib::Variant<Glib::ustring>::create(url.string()));
        m_recentFiles->append_item(entry);
    }
}

// Retitles the View items after the active tab's panels. Without a tab both count as shown, so the
// titles offer to hide them.
void AppCommands::rebuildViewMenu() {
    const auto& tab = m_delegate ? m_delegate->activeContext() : nullptr;
    bool libraryHidden = tab && tab->store().sidebarCollapsed();
    bool inspectorHidden = tab && tab->store().inspectorCollapsed();
    std::pair madeFor{libraryHidden, inspectorHidden};
    // Notices also come for changes that do not touch the panels; comparing with the pair last
    // used avoids tearing down an unchanged menu.
    if (m_viewMenuMadeFor == madeFor) return;
    m_viewMenuMadeFor = madeFor;
    m_viewItems->remove_all();
    // The joint title says "Show" only when both are hidden. With the library hidden and the
    // inspector open, the items read "Hide Sidebars", "Show Stories Sidebar" and "Hide Inspector".
    m_viewItems->append_item(
        item(libraryHidden && inspectorHidden ? "Show Sidebars" : "Hide Sidebars", "app.toggle-sidebars"));
    m_viewItems->append_item(
        item(libraryHidden ? "Show Stories Sidebar" : "Hide Stories Sidebar", "app.toggle-stories-sidebar"));
    m_viewItems->append_item(
        item(inspectorHidden ? "Show Inspector" : "Hide Inspector", "app.toggle-inspector"));
    auto commandBar = Gio::Menu::create();
    commandBar->append_item(item("Open Command Bar", "app.open-command-bar"));
    m_viewItems->append_section(commandBar);
}

// Keeps one subscription, on the active tab's store, so panel and selection changes in other tabs
// do not alter the menus.
void AppCommands::followActiveStore() {
    const auto& tab = m_delegate ? m_delegate->activeContext() : nullptr;
    AppStore* store = tab ? &tab->store() : nullptr;
    // The followed store is held weakly and locked for the comparison. A destroyed one gives null,
    // so a new store that happens to reuse its address is not mistaken for it.
    if (store != m_followedStore.lock().get()) {
        m_followedStore = store ? store->weak_from_this() : std::weak_ptr<AppStore>{};
        // Assigning replaces the subscription to the former store; without a store, an empty one
        // takes its place.
        m_storeObserver = store ? store->observe([this](AppStore::Published field) {
            if (field == AppStore::Published::sidebarCollapsed ||
                field == AppStore::Published::inspectorCollapsed)
                rebuildViewMenu();
            if (field == AppStore::Published::selectedItemID) updateSelectionCommands();
        })
                                : AppStore::Subscription{};
    }
    // Done even when the store is unchanged, so one call always leaves the titles and the
    // selection commands current.
    rebuildViewMenu();
    updateSelectionCommands();
}

// Enables the commands that need a selected item. Paste is not among them: it needs a document but
// no selection, so updateEnabledStates() sets it.
void AppCommands::updateSelectionCommands() {
    auto store = m_followedStore.lock();
    bool selected = store && store->selectedItemID();
    for (const char* name : {"cut", "copy", "duplicate", "delete"})
        m_actions[name]->set_enabled(selected);
}

// Recomputes every enabled state that depends on the active tab or the recent files. Both
// observers set in attach() call it, and before attach() it returns at once, as there is no
// delegate to ask.
void AppCommands::updateEnabledStates() {
    if (!m_delegate) return;
    const auto& tab = m_delegate->activeContext();
    // Home is a tab but not a document, so saving, undo, paste and the like are disabled there, as
    // they are with no tab at all.
    bool onDocument = tab && !tab->isHome();
    for (const char* name :
         {"save", "save-copy", "undo", "redo", "paste", "insert-image", "move-tab-to-new-window"})
        m_actions[name]->set_enabled(onDocument);
    // Only a project that was connected once can be found again.
    m_actions["reconnect-project"]->set_enabled(onDocument && tab->model().workspace().has_value());
    // Also brings the View menu and the selection commands up to date, since a switch of tabs
    // changes them without any notice from a store.
    followActiveStore();
    m_actions["clear-recents"]->set_enabled(!RecentDocuments::shared().urls().empty());
}

} // namespace morvex
