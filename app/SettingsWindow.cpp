/*
 * Runs the one settings window, built on first use and hidden rather than destroyed when closed.
 * Application actions enter through present(), which deals with the remembered tab, while requests
 * from the workspace hub go straight to show() and leave that memory alone. m_showingTab separates
 * page changes made by code from those made by the person, and only the latter are stored by the
 * notebook's handler. Hiding the window or leaving the Workspaces tab tells the hub that its
 * settings are no longer shown.
 */
#include "app/SettingsWindow.h"

#include "agent/AgentSetup.h"
#include "agent/views/AgentSettingsView.h"
#include "inspector/SymbolImage.h"
#include "platform/Defaults.h"
#include "platform/Logger.h"
#include "workspace/client/WorkspaceHub.h"
#include "workspace/views/WorkspaceWebLinksSheet.h"
#include "workspace/views/WorkspacesSettingsView.h"

#include <gtkmm/application.h>
#include <gtkmm/box.h>
#include <gtkmm/label.h>
#include <gtkmm/notebook.h>
#include <gtkmm/window.h>

namespace morvex {

namespace {

struct SettingsTabEntry {
    const char* tag;
    const char* label;
    const char* symbol;
};

// The position here is also the notebook's page number, so the order must match the append_page()
// calls in build().
constexpr SettingsTabEntry kSettingsTabs[] = {
    {SettingsWindow::kWorkspacesTab, "Workspaces", "person.2"},
    {SettingsWindow::kAgentsTab, "Agents", "bubble.left"},
};

int settingsTabIndex(const std::string& tag) {
    for (int index = 0; index < static_cast<int>(std::size(kSettingsTabs)); ++index)
        if (tag == kSettingsTabs[index].tag) return index;
    // An unknown tag falls back to the first entry, Workspaces, so the result is always a valid
    // index into kSettingsTabs.
    return 0;
}

Gtk::Widget& settingsTabLabel(const SettingsTabEntry& entry) {
    auto* box = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 6);
    // The tab shows its text alone when no image can be made for the symbol.
    if (auto* image = makeSymbolImage(entry.symbol, 14)) box->append(*image);
    box->append(*Gtk::make_managed<Gtk::Label>(entry.label));
    return *box;
}

void rememberSettingsTab(const std::string& tag) {
    // Failing to store the choice is only logged; the window still opens on the tab asked for.
    if (auto stored = Defaults::shared().set(SettingsWindow::kTabKey, tag); !stored)
        logInfo("settings", "The chosen settings tab was not kept: " + stored.error().message);
}

} // namespace

SettingsWindow::SettingsWindow(Gtk::Application& application, WorkspaceHub& hub, AgentSetup& setup,
                               std::function<Gtk::Window*()> parent)
    : m_application(application), m_hub(hub), m_setup(setup), m_parent(std::move(parent)) {
    m_application.add_action(kOpenAction, [this] { present(); });
    // The action is declared with a string parameter, which is what the cast in the handler relies
    // on.
    m_application.add_action_with_parameter(
        AgentSettingsView::kOpenSettingsTabAction, Glib::Variant<Glib::ustring>::variant_type(),
        [this](const Glib::VariantBase& parameter) {
            present(Glib::VariantBase::cast_dynamic<Glib::Variant<Glib::ustring>>(parameter).get());
        });
    m_hubShowsSettings = m_hub.showSettingsChanged.add([this] { followHub(); });
    m_hubActivation = m_hub.activationRequested.add([this] {
        // A link from outside brings the application forward, the settings in front.
        if (auto* parent = m_parent()) parent->present();
        if (m_hub.showSettings()) show(kWorkspacesTab);
    });
    // The hub may have asked for its settings before the subscriptions above existed, so its
    // present state is checked once here.
    followHub();
}

SettingsWindow::~SettingsWindow() {
    // The subscriptions end first, so the setShowSettings(false) that hiding the window sets off
    // below cannot come back into followHub().
    m_hubShowsSettings.cancel();
    m_hubActivation.cancel();
    m_application.remove_action(kOpenAction);
    m_application.remove_action(AgentSettingsView::kOpenSettingsTabAction);
    // The web links window was created over m_window, so it goes while that window still exists.
    m_webLinks.reset();
    if (m_window) {
        m_window->hide();
        m_window->unset_child();
    }
}

std::string SettingsWindow::storedTab() {
    auto stored = Defaults::shared().string(kTabKey);
    return stored ? *stored : kWorkspacesTab;
}

void SettingsWindow::present() {
    show(storedTab());
}

void SettingsWindow::present(const std::string& tab) {
    // The tag is looked up before it is stored, so only known ones are written: "foo" gives index
    // 0 and is remembered as "workspaces".
    const std::string known = kSettingsTabs[settingsTabIndex(tab)].tag;
    rememberSettingsTab(known);
    show(known);
}

void SettingsWindow::followHub() {
    // Only the hub's asking opens the window here; it stops asking when the
    // window closes or leaves the Workspaces tab.
    if (m_hub.showSettings()) show(kWorkspacesTab);
}

void SettingsWindow::show(const std::string& tab) {
    if (!m_window) build();
    // Changing the page emits switch_page during the call, and the flag keeps that from being
    // stored. If the person last chose Agents and the hub then opens Workspaces, the next
    // present() still opens Agents.
    m_showingTab = true;
    m_tabs->set_current_page(settingsTabIndex(tab));
    m_showingTab = false;
    // The parent is asked for at each showing, as it can differ from last time. It may also be the
    // settings window itself, which cannot be transient for itself.
    if (auto* parent = m_parent(); parent && parent != m_window.get()) m_window->set_transient_for(*parent);
    m_window->present();
}

void SettingsWindow::build() {
    // Adding the first page selects it, which is no choice of the person's.
    m_showingTab = true;
    m_window = std::make_unique<Gtk::Window>();
    m_window->set_title("Settings");
    gtk_window_set_application(m_window->gobj(), m_application.gobj());
    // Closing keeps the window for the next opening, on the tab last chosen.
    m_window->set_hide_on_close(true);
    m_window->set_resizable(false);

    m_tabs = Gtk::make_managed<Gtk::Notebook>();
    m_tabs->append_page(
        *Gtk::make_managed<WorkspacesSettingsView>(
            m_hub, WorkspacesSettingsView::Actions{.manageWebLinks =
                                                       [this](const WorkspaceConnectionProfile& profile) {
                                                           showWebLinks(profile);
                                                       }}),
        settingsTabLabel(kSettingsTabs[0]));
    m_tabs->append_page(*Gtk::make_managed<AgentSettingsView>(m_setup), settingsTabLabel(kSettingsTabs[1]));
    m_tabs->signal_switch_page().connect([this](Gtk::Widget*, guint page) {
        // This comes before the m_showingTab test on purpose: the hub must hear that Workspaces
        // was left even when code changed the page. Going to Agents, page 1, tells the hub; going
        // to page 0 does not.
        if (page != static_cast<guint>(settingsTabIndex(kWorkspacesTab))) m_hub.setShowSettings(false);
        // The range test protects the array lookup below from a page that has no entry in
        // kSettingsTabs.
        if (m_showingTab || page >= std::size(kSettingsTabs)) return;
        rememberSettingsTab(kSettingsTabs[page].tag);
    });
    // Closing only hides the window, so the hide signal is where the hub learns of it; the hide in
    // the destructor passes through here too.
    m_window->signal_hide().connect([this] { m_hub.setShowSettings(false); });
    m_window->set_child(*m_tabs);
    m_showingTab = false;
}

// Called from the Workspaces page inside m_window, so the window used as the parent already
// exists.
void SettingsWindow::showWebLinks(const WorkspaceConnectionProfile& profile) {
    // Each opening lists afresh; the one shown before goes.
    m_webLinks = std::make_unique<WorkspaceWebLinksWindow>(m_window.get(), profile, m_hub);
    m_webLinks->present();
}

} // namespace morvex
