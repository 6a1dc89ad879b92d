/*
 * Derives the options control's label and the visibility of the "Models" button purely from the
 * values passed in.
 */
#include "agent/AgentComposerOptions.h"

#include <algorithm>

namespace morvex {

std::string
AgentComposerOptions::configurationTitle(const std::vector<AgentConversationConfiguration>& configuration) {
    std::string title;
    // This list sets the order of the title, whatever order the session reports. The first option
    // of each category counts, and a missing one leaves no stray separator.
    for (std::string_view category : {"model", "thought_level"}) {
        auto found = std::find_if(configuration.begin(), configuration.end(),
                                  [&](const auto& option) { return option.category == category; });
        if (found == configuration.end()) continue;
        title += (title.empty() ? "" : " · ") + found->selectionTitle();
    }
    return title.empty() ? "Options" : title;
}

bool AgentComposerOptions::showsModelsButton(AgentSetup::Status status, bool hasConfiguration, bool busy) {
    return !hasConfiguration && !busy &&
           (status == AgentSetup::Status::chatGPT || status == AgentSetup::Status::claudeAccount);
}

} // namespace morvex
