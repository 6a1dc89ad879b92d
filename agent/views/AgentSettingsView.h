#pragma once

#include "agent/AgentSetup.h"
#include "inspector/InspectorHeader.h"
#include "inspector/InspectorPanel.h"

#include <gtkmm/box.h>
#include <gtkmm/label.h>
#include <vector>

namespace morvex {

class AgentProviderSetupRow;
class InspectorIconButton;

// The Agents settings: one setup row per provider, a refresh of every
// status, and the last setup failure. The statuses are read again each time
// it comes on screen.
class AgentSettingsView : public Gtk::Box {
  public:
    static constexpr int kWidth = 620;
    static constexpr int kHeight = 650;
    // The application action that opens the settings window on a tab given
    // by name ("workspaces", "agents").
    static constexpr const char* kOpenSettingsTabAction = "settings-tab";

    // Opens the settings window on this tab, through the application of the
    // window `from` is in (for the agent panel's set-up and sign-in links).
    static void openFrom(Gtk::Widget& from);

    explicit AgentSettingsView(AgentSetup& setup);
    ~AgentSettingsView() override;
    AgentSettingsView(const AgentSettingsView&) = delete;
    AgentSettingsView& operator=(const AgentSettingsView&) = delete;

    AgentProviderSetupRow& row(AgentProvider provider);

  private:
    void update();

    AgentSetup& m_setup;
    InspectorHeader m_header{"Connect an agent", "bubble.left"};
    InspectorPanel m_panel{m_header};
    InspectorIconButton* m_refresh = nullptr;
    std::vector<AgentProviderSetupRow*> m_rows;
    Gtk::Label m_error;
    ObserverList<AgentSetup::Published>::Subscription m_subscription;
};

} // namespace morvex
