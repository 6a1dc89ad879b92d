#pragma once

#include "preview/WebViewHost.h"

#include <gtest/gtest.h>
#include <memory>

namespace Gtk {
class Window;
}

namespace morvex::test {

// Makes GTK and gtkmm usable in a test process that runs no Gtk::Application.
// False when no display can be opened. Safe to call again.
[[nodiscard]] bool initGtk();

// A presented top-level window holding one web view: the smallest place where
// a view paints, runs its page at full rate and takes snapshots. Needs initGtk().
class WebViewWindow {
  public:
    explicit WebViewWindow(int width = 800, int height = 600);
    ~WebViewWindow();
    WebViewWindow(const WebViewWindow&) = delete;
    WebViewWindow& operator=(const WebViewWindow&) = delete;

    WebViewHost& view() { return m_view; }
    Gtk::Window& window() { return *m_window; }

    // Runs the main loop until the window is mapped and the view has its size.
    [[nodiscard]] bool waitUntilShown();

  private:
    // Declared first so that it dies last: the window lets go of the view before the host does.
    WebViewHost m_view;
    std::unique_ptr<Gtk::Window> m_window;
};

// A test whose body starts with a shown WebViewWindow.
class WebViewWindowTest : public testing::Test {
  protected:
    void SetUp() override;

    WebViewHost& view() { return m_window->view(); }
    Gtk::Window& window() { return m_window->window(); }

  private:
    std::unique_ptr<WebViewWindow> m_window;
};

} // namespace morvex::test
