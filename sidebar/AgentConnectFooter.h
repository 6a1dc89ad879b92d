#pragma once

#include "sidebar/AgentConnectLine.h"

#include <gtkmm/box.h>

namespace morvex {

class AppStore;
class ConnectionStatusRow;
class ConnectionRecoveryView;

// The foot of the Layers and Components tabs: while the document has a
// Storybook address, how its connection is doing; always, how an agent
// connects to this file.
class AgentConnectFooter : public Gtk::Box {
  public:
    AgentConnectFooter(AppStore& store, CopyFeedback& copied);

    // Whether the footer belongs under the tab at all: the document has a
    // project, items on its page, or a Storybook address.
    static bool isShown(const AppStore& store);

    // None without a Storybook address.
    ConnectionStatusRow* statusRow() { return m_status; }
    ConnectionRecoveryView* recovery() { return m_recovery; }
    AgentConnectLine& connectLine() { return m_connect; }

  private:
    ConnectionStatusRow* m_status = nullptr;
    ConnectionRecoveryView* m_recovery = nullptr;
    AgentConnectLine m_connect;
};

} // namespace morvex
