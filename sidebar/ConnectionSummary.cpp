/*
 * Reduces the store's connection state to a status text, an indicator, an optional message and an
 * optional recovery. Each is decided by its own ordered tests, where the first match wins, so they
 * can draw on different causes. A connected server with other stories and no branch, needing no
 * setup, gets the health label, the attention dot and the address message, but no recovery.
 */
#include "sidebar/ConnectionSummary.h"

#include "store/AppStore.h"

namespace morvex {

namespace {

// Missing setup outranks the health label, even while the preview is still checking or starting.
std::string connectionStatusText(const AppStore& store) {
    if (store.workspaceNeedsSetup()) return "This branch needs setup";
    if (store.needsDesignPreviewSetup()) return "Design previews need setup";
    return std::string(AppStore::previewHealthLabel(store.previewHealth()));
}

// A server that knows none of the page's stories is only a problem when no
// branch explains it.
bool servesOtherStories(const AppStore& store) {
    return store.serverHasDifferentStories() && !store.currentBranch();
}

} // namespace

ConnectionSummary ConnectionSummary::of(const AppStore& store) {
    ConnectionSummary summary;
    summary.statusText = connectionStatusText(store);

    auto health = store.previewHealth();
    if (health == PreviewHealth::checking || health == PreviewHealth::starting)
        summary.indicator = Indicator::spinner;
    else if (health != PreviewHealth::connected || store.workspaceNeedsSetup() ||
             store.needsDesignPreviewSetup() || servesOtherStories(store))
        summary.indicator = Indicator::attention;
    else
        summary.indicator = Indicator::healthy;

    // An unhealthy preview with an empty catalog message falls through to the test for other
    // stories and may end with no message.
    if (store.workspaceNeedsSetup())
        summary.message = "This branch needs dependencies or a startup tool. Copy diagnostics from the "
                          "connection menu for your agent.";
    else if (health != PreviewHealth::connected && !store.catalogMessage().empty())
        summary.message = store.catalogMessage();
    else if (servesOtherStories(store))
        summary.message = "This server has none of this canvas’s stories. Check the Storybook address.";

    // While checking, starting or connected, only missing design previews offer a recovery; the
    // other states offer the store's own connection action.
    switch (health) {
    case PreviewHealth::checking:
    case PreviewHealth::starting:
    case PreviewHealth::connected:
        if (store.needsDesignPreviewSetup()) summary.recovery = Recovery::setUpDesignPreviews;
        break;
    default:
        summary.recovery = Recovery::connectionAction;
        break;
    }
    return summary;
}

} // namespace morvex
