/*
 * Sets up GTK without an application object and puts a web view in a real window, then runs the
 * main loop until that window is mapped and laid out.
 */
#include "tests/support/ui/WebViewWindow.h"

#include "tests/support/ui/MainLoopWait.h"

#include <gtkmm.h>
#include <gtkmm/init.h>

namespace morvex::test {

bool initGtk() {
    if (!gtk_init_check()) return false;
    // Normally done by Gtk::Application; without it Glib::wrap cannot make widget wrappers.
    Gtk::init_gtkmm_internals();
    return true;
}

WebViewWindow::WebViewWindow(int width, int height) : m_window(std::make_unique<Gtk::Window>()) {
    m_window->set_title("Morvex test view");
    m_window->set_default_size(width, height);
    m_window->set_child(m_view.widget());
    m_window->present();
}

// Defined here because the header only forward-declares Gtk::Window, and deleting it needs the
// complete type.
WebViewWindow::~WebViewWindow() = default;

bool WebViewWindow::waitUntilShown() {
    Gtk::Widget& viewWidget = m_view.widget();
    return runMainLoopUntil([&] {
        return m_window->get_mapped() && viewWidget.get_mapped() && viewWidget.get_width() > 0 &&
               viewWidget.get_height() > 0;
    });
}

void WebViewWindowTest::SetUp() {
    // A fatal failure in SetUp keeps GoogleTest from running the test body, so view() and window()
    // are not reached while m_window is null.
    ASSERT_TRUE(initGtk()) << "no display: UI tests run under xvfb-run";
    m_window = std::make_unique<WebViewWindow>();
    ASSERT_TRUE(m_window->waitUntilShown()) << "the test window was never shown";
}

} // namespace morvex::test
