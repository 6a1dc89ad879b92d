#pragma once

#include "agent/AgentTerminal.h"

#include <memory>
#include <optional>
#include <string>

typedef struct _GtkWidget GtkWidget;

namespace Gtk {
class Widget;
}

namespace morvex {

// The agent terminal on the desktop's terminal emulator widget (VTE): dark,
// 11 pt monospaced, sized by whoever shows it.
class VteAgentTerminal : public AgentTerminal {
  public:
    VteAgentTerminal();
    ~VteAgentTerminal() override;
    VteAgentTerminal(const VteAgentTerminal&) = delete;
    VteAgentTerminal& operator=(const VteAgentTerminal&) = delete;

    // Every agent terminal session made from now on shows this emulator.
    static void installAsDefault();

    void start(const AgentTerminalLaunch& launch) override;
    bool isRunning() const override;
    void terminate() override;

    Gtk::Widget& widget();
    // What the screen and its scroll-back show, as plain text.
    std::string text() const;
    // The wait status of the ended process; none while it runs or never started.
    std::optional<int> exitStatus() const;
    // Why the process could not be started, if it could not.
    std::optional<std::string> startFailure() const;

  private:
    struct Process;

    GtkWidget* m_terminal = nullptr;
    std::shared_ptr<Process> m_process;
    unsigned long m_exitHandler = 0;
};

} // namespace morvex
