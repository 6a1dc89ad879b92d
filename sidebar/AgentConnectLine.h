#pragma once

#include "sidebar/CopyFeedback.h"

#include <gtkmm/box.h>
#include <gtkmm/button.h>

namespace morvex {

class AppStore;

// "Connect 127.0.0.1:7357/mcp" and the button that copies the instructions
// an agent needs to work on this file.
class AgentConnectLine : public Gtk::Box {
  public:
    AgentConnectLine(AppStore& store, CopyFeedback& copied);

    Gtk::Button& copyButton() { return m_copy; }

  private:
    void showCopied(bool copied);

    Gtk::Button m_copy;
    ObserverList<>::Subscription m_copiedChanged;
};

} // namespace morvex
