#pragma once

#include <string>

namespace morvex {

class AppStore;

// What the Components tab says and offers when its list would be empty.
struct LibraryEmptyStateRules {
    enum class Actions {
        // "Copy connection message", and "Connect your project…" to pick a folder.
        copyConnectionMessage,
        clearFilters,
        // No button: the frames are safe while Storybook is away.
        keptInDocument,
        reconnectProject,
        // No button: the first start takes a while.
        startingTakesAMinute,
        // "Refresh stories", with "Reconnect Project…" for a connected document.
        refreshStories,
    };

    std::string message;
    Actions actions = Actions::refreshStories;

    // Read only when the list has nothing to show: no story passes the
    // filters and no item of the page lost its story.
    static LibraryEmptyStateRules of(const AppStore& store);
};

} // namespace morvex
