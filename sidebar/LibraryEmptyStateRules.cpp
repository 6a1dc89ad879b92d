/*
 * Turns the store's state into one message and one set of actions, without changing the store. The
 * two are picked by separate chains of tests, each ending at its first match, so the order of the
 * tests matters.
 */
#include "sidebar/LibraryEmptyStateRules.h"

#include "store/AppStore.h"

namespace morvex {

LibraryEmptyStateRules LibraryEmptyStateRules::of(const AppStore& store) {
    bool hasAddress = store.knownStorybookURL().has_value();
    bool connected = store.previewHealth() == PreviewHealth::connected;

    LibraryEmptyStateRules rules;
    if (store.catalogMessage().empty())
        rules.message = "No stories match the current filters.";
    else if (!hasAddress)
        rules.message = "If your project uses Storybook components, copy the connection message below and "
                        "give it to your agent.";
    else if (!connected)
        rules.message = "Stories will appear here when Storybook connects.";
    else
        rules.message = store.catalogMessage();

    // With a known address, no connection and a catalog that has sections, clearFilters wins,
    // since sections are tested before the connection. With no sections the same state gives
    // keptInDocument.
    if (!hasAddress)
        rules.actions = Actions::copyConnectionMessage;
    else if (!store.catalog().sections.empty())
        rules.actions = Actions::clearFilters;
    else if (!connected)
        rules.actions = Actions::keptInDocument;
    else if (store.catalogRecoveryAction() == AppStore::CatalogRecoveryAction::reconnect)
        rules.actions = Actions::reconnectProject;
    else if (store.catalogLoadPhase() == AppStore::CatalogLoadPhase::starting)
        rules.actions = Actions::startingTakesAMinute;
    else
        rules.actions = Actions::refreshStories;
    return rules;
}

} // namespace morvex
