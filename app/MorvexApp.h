#pragma once

#include <memory>

// Only declared, so that including this header never pulls in GTK.
namespace Gtk {
class Application;
}

namespace morvex {

// The desktop application: one process, its windows and its actions.
class MorvexApp {
  public:
    MorvexApp();
    ~MorvexApp();
    MorvexApp(const MorvexApp&) = delete;
    MorvexApp& operator=(const MorvexApp&) = delete;

    // Runs the main loop until the last window closes; returns the process exit status.
    int run(int argc, char** argv);
    // Closes every window, which ends run(). A window may refuse to close.
    void quit();

    // For the layers that add windows, actions and menus of their own.
    Gtk::Application& gtkApplication();

  private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

} // namespace morvex
