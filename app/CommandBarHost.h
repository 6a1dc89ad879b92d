#pragma once

#include "store/AppStore.h"

#include <gtkmm/box.h>
#include <gtkmm/overlay.h>
#include <memory>

namespace morvex {

class AgentConversation;
class CommandBarView;

// Shows the tab's command bar over the shell while the store's presentation
// flag is set, a fresh one each time. Laid over the whole shell, it takes no
// input while no bar is shown.
class CommandBarHost : public Gtk::Box {
  public:
    explicit CommandBarHost(AppStore& store);
    ~CommandBarHost() override;
    CommandBarHost(const CommandBarHost&) = delete;
    CommandBarHost& operator=(const CommandBarHost&) = delete;

    // The host laid over `shell`, if it has one.
    static CommandBarHost* in(Gtk::Overlay& shell);

    // The conversation a prompt goes to; kept for the next bars.
    void setAgentConversation(std::shared_ptr<AgentConversation> conversation);
    // The bar shown now; none while the flag is clear.
    CommandBarView* bar() { return m_bar.get(); }

  private:
    void follow();

    AppStore& m_store;
    std::shared_ptr<AgentConversation> m_conversation;
    std::unique_ptr<CommandBarView> m_bar;
    AppStore::Subscription m_subscription;
};

} // namespace morvex
