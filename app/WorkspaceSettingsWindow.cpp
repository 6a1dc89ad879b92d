/*
 * Keeps one settings window in step with the hub's flag. Construction and each change notice run
 * follow(), which shows the window or takes it down. A close request only clears the flag, leaving
 * the teardown to that path.
 */
#include "app/WorkspaceSettingsWindow.h"

#include "workspace/client/WorkspaceHub.h"
#include "workspace/views/WorkspacesSettingsView.h"

#include <glibmm/main.h>

namespace morvex {

WorkspaceSettingsWindow::WorkspaceSettingsWindow(WorkspaceHub& hub, std::function<Gtk::Window*()> parent)
    : m_hub(hub), m_parent(std::move(parent)) {
    m_showSettings = m_hub.showSettingsChanged.add([this] { follow(); });
    m_activation = m_hub.activationRequested.add([this] {
        if (auto* parent = m_parent()) parent->present();
        if (m_window) m_window->present();
    });
    follow();
}

WorkspaceSettingsWindow::~WorkspaceSettingsWindow() {
    m_showSettings.cancel();
    m_activation.cancel();
    // The view is declared after the window and so destroyed before it; it must leave the window
    // first.
    if (m_window) m_window->unset_child();
}

void WorkspaceSettingsWindow::follow() {
    if (m_hub.showSettings())
        present();
    else
        dismiss();
}

void WorkspaceSettingsWindow::present() {
    if (m_window) return m_window->present();
    m_view = std::make_unique<WorkspacesSettingsView>(m_hub);
    m_window = std::make_unique<Gtk::Window>();
    m_window->set_title("Workspaces");
    if (auto* parent = m_parent()) {
        m_window->set_transient_for(*parent);
        m_window->set_modal(true);
    }
    m_window->set_child(*m_view);
    m_window->signal_close_request().connect(
        [this] {
            m_hub.setShowSettings(false);
            // True stops GTK's default handling, which would destroy the window here.
            return true;
        },
        false);
    m_window->present();
}

void WorkspaceSettingsWindow::dismiss() {
    if (!m_window) return;
    m_window->unset_child();
    m_window->hide();
    // Dropped on a later turn: the close may come from inside the window's own signal.
    auto window = std::shared_ptr<Gtk::Window>(m_window.release());
    auto view = std::shared_ptr<WorkspacesSettingsView>(m_view.release());
    // The captures are the last owners, so both objects go once this has run. m_window is already
    // null, so present() can build a new window before then.
    Glib::signal_idle().connect_once([window, view] {});
}

} // namespace morvex
