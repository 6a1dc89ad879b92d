#include "app/MorvexApp.h"

#include "app/MainWindow.h"

#include <gtkmm.h>

namespace morvex {

struct MorvexApp::Impl {
    Glib::RefPtr<Gtk::Application> application;
    std::unique_ptr<MainWindow> mainWindow;

    void showMainWindow() {
        if (!mainWindow) {
            mainWindow = std::make_unique<MainWindow>();
            application->add_window(*mainWindow);
            // A closed window is done with; the application ends once none is left.
            mainWindow->signal_hide().connect([this] { mainWindow.reset(); });
        }
        mainWindow->present();
    }

    void closeAllWindows() {
        for (Gtk::Window* window : application->get_windows())
            window->close();
    }
};

MorvexApp::MorvexApp() : m_impl(std::make_unique<Impl>()) {
    // Not unique yet: a second launch runs on its own instead of handing its
    // files to the first.
    m_impl->application = Gtk::Application::create(
        "app.morvex.Morvex", Gio::Application::Flags::HANDLES_OPEN | Gio::Application::Flags::NON_UNIQUE);
    Gtk::Application& application = *m_impl->application;

    application.signal_startup().connect([this] {
        m_impl->application->add_action("quit", [this] { quit(); });
        m_impl->application->set_accel_for_action("app.quit", "<Control>q");
    });
    application.signal_activate().connect([this] { m_impl->showMainWindow(); });
    application.signal_open().connect([this](const Gio::Application::type_vec_files&, const Glib::ustring&) {
        // FIXME: open each file as a document once documents can be shown.
        m_impl->showMainWindow();
    });
}

MorvexApp::~MorvexApp() {
    // Taken out first, so that the hide its destruction emits finds nothing to reset.
    std::unique_ptr<MainWindow> window = std::move(m_impl->mainWindow);
    // A window still attached to the application would keep it alive past this object.
    if (window) m_impl->application->remove_window(*window);
}

int MorvexApp::run(int argc, char** argv) {
    return m_impl->application->run(argc, argv);
}

void MorvexApp::quit() {
    m_impl->closeAllWindows();
}

Gtk::Application& MorvexApp::gtkApplication() {
    return *m_impl->application;
}

} // namespace morvex
