/*
 * Builds the settings page with a section and a setup row for each provider, a refresh button and
 * an error line. The rows observe the shared AgentSetup themselves, so this view follows only the
 * running operation and the last error. Coming on screen triggers a refresh, whose results arrive
 * through those subscriptions.
 */
#include "agent/views/AgentSettingsView.h"

#include "agent/views/AgentProviderSetupRow.h"
#include "inspector/InspectorIconButton.h"
#include "inspector/InspectorSection.h"
#include "inspector/InspectorStyle.h"

namespace morvex {

AgentSettingsView::AgentSettingsView(AgentSetup& setup)
    : Gtk::Box(Gtk::Orientation::VERTICAL), m_setup(setup) {
    m_panel.set_expand(true);
    append(m_panel);
    add_css_class(InspectorStyle::kDarkScheme);
    set_size_request(kWidth, kHeight);
    m_refresh = Gtk::make_managed<InspectorIconButton>("Refresh account status", "arrow.clockwise",
                                                       [this] { m_setup.refresh(); });
    m_header.actions().append(*m_refresh);

    for (auto provider : kAllAgentProviders) {
        auto* section = Gtk::make_managed<InspectorSection>(
            std::string(displayName(provider)), true, std::nullopt, std::nullopt,
            "Runs locally and uses your provider account.", 14);
        auto* row = Gtk::make_managed<AgentProviderSetupRow>(m_setup, provider);
        section->content().append(*row);
        m_panel.sections().append(*section);
        m_rows.push_back(row);
    }
    m_error.add_css_class(InspectorStyle::kWarningText);
    m_error.set_wrap(true);
    m_error.set_xalign(0);
    m_error.set_margin(14);
    m_panel.sections().append(m_error);

    // These are the two fields update() reads; the refresh button is off while an operation runs.
    m_subscription = m_setup.observe([this](AgentSetup::Published field) {
        if (field == AgentSetup::Published::currentOperation || field == AgentSetup::Published::error)
            update();
    });
    signal_map().connect([this] { m_setup.refresh(); });
    update();
}

AgentSettingsView::~AgentSettingsView() {
    m_subscription.cancel();
}

void AgentSettingsView::openFrom(Gtk::Widget& from) {
    const std::string action = std::string("app.") + kOpenSettingsTabAction;
    // The "s" says that one string follows as the action's parameter, here the tab's name.
    gtk_widget_activate_action(from.gobj(), action.c_str(), "s", "agents");
}

AgentProviderSetupRow& AgentSettingsView::row(AgentProvider provider) {
    // Rows stand in the order of kAllAgentProviders, so codex must come first there. Any other
    // provider gets the second row, and at() throws if that is missing.
    return *m_rows.at(provider == AgentProvider::codex ? 0 : 1);
}

void AgentSettingsView::update() {
    m_refresh->setEnabled(!m_setup.currentOperation().has_value());
    m_error.set_text(m_setup.error().value_or(""));
    m_error.set_visible(m_setup.error().has_value());
}

} // namespace morvex
