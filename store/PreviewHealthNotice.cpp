/*
 * Maps each connection state to the notice laid over a preview, through one helper that fixes the
 * fields the states share. The result depends on the state alone, so equal states give equal
 * notices.
 */
#include "store/PreviewHealthNotice.h"

namespace morvex {
namespace {

// Fills PreviewNotice by position, so reordering that struct's fields would silently shift values
// here. No action or details are offered, the preview stays visible, and followsAFailure keeps its
// default of false for the caller to change.
PreviewNotice healthNotice(std::string title, std::string message, std::string symbol, bool busy) {
    return {std::move(title), std::move(message), std::move(symbol), busy, std::nullopt, true, std::nullopt};
}

} // namespace

std::optional<PreviewNotice> previewHealthNotice(PreviewHealth health) {
    switch (health) {
    case PreviewHealth::disconnected:
        return healthNotice("Connect this project",
                            "Connect your project from the sidebar to load this preview.", "link", false);
    case PreviewHealth::checking:
        return healthNotice("Checking Storybook…", "Checking the configured preview address.", "network",
                            true);
    case PreviewHealth::starting:
        return healthNotice("Starting Storybook…", "Previews load when Storybook is ready.", "play.circle",
                            true);
    case PreviewHealth::connected:
        return std::nullopt;
    // Not marked busy although reconnecting goes on by itself; only checking and starting are.
    case PreviewHealth::offline:
        return healthNotice("Preview is offline", "Reconnecting automatically.", "wifi.slash", false);
    case PreviewHealth::failed:
        return healthNotice(
            "Preview unavailable",
            "Storybook couldn’t start. Check the sidebar for recovery options and details for your agent.",
            "exclamationmark.triangle", false);
    case PreviewHealth::projectMissing:
        return healthNotice("Locate this project", "Locate the folder in the sidebar.",
                            "folder.badge.questionmark", false);
    case PreviewHealth::wrongServer:
        return healthNotice(
            "Check the preview address",
            "The configured address isn’t returning a Storybook index. Change the address in the sidebar.",
            "network.slash", false);
    }
    // Only a value outside the enumerators ends here, and it shows no notice, just as connected
    // does.
    return std::nullopt;
}

} // namespace morvex
