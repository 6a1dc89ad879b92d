#pragma once

#include <memory>
#include <string>

// Only declared, so that including this header never pulls in GTK.
namespace Gtk {
class Application;
}

namespace morvex {

class AppDelegate;

struct MorvexAppOptions {
    // The name under which one running instance receives every later launch's
    // files and links. Tests that run side by side give each its own.
    std::string applicationID = "app.morvex.Morvex";
    // The loopback port of the MCP endpoint; tests that run side by side use 0.
    unsigned short mcpPort = 7357;
};

// The desktop application: one process, its windows, tabs and commands.
class MorvexApp {
  public:
    explicit MorvexApp(MorvexAppOptions options = {});
    ~MorvexApp();
    MorvexApp(const MorvexApp&) = delete;
    MorvexApp& operator=(const MorvexApp&) = delete;

    // Runs the main loop until the application quits; returns the process exit status.
    int run(int argc, char** argv);
    // As "Quit" does: writes documents and the tab session, then ends run().
    // A session that cannot be written is shown and the quit cancelled.
    void quit();

    Gtk::Application& gtkApplication();
    // Made when the application starts up (inside run(), or on registration).
    AppDelegate* delegate();

  private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

} // namespace morvex
