/*
 * Builds the fixed notices for a preview's states and extracts the one-line headline the card
 * shows from a notice's details. The builders fill PreviewNotice by position, so their values must
 * keep the order of its declaration. The busy flag matters beyond the card, since a readiness wait
 * goes on through a busy failure and ends at one that is not busy.
 */
#include "preview/PreviewNotices.h"

#include <algorithm>

namespace morvex {

// Not busy despite its title: a readiness wait that finds it as the view's failure ends with an
// error.
PreviewNotice PreviewNotices::reconnecting(std::optional<std::string> details) {
    return {"Reconnecting preview…",
            "Your design is preserved. Morvex will reconnect when Storybook is available.",
            "wifi.slash",
            false,
            "Retry preview",
            true,
            std::move(details)};
}

// Busy and without an action, so the card shows the spinner instead of the symbol and offers no
// retry button.
PreviewNotice PreviewNotices::settling() {
    return {"Updating preview…",
            "Waiting for source changes to settle.",
            "arrow.triangle.2.circlepath",
            true,
            std::nullopt,
            true,
            std::nullopt};
}

PreviewNotice PreviewNotices::branchConflict(std::string_view branchContext, std::string details) {
    return {"This preview may have a branch conflict",
            branchConflictMessage(branchContext),
            "square.dashed",
            false,
            "Retry preview",
            true,
            std::move(details)};
}

PreviewNotice PreviewNotices::refusedAddress(std::string reason) {
    return {"This page isn’t shown",
            std::move(reason),
            "exclamationmark.triangle",
            false,
            std::nullopt,
            false,
            std::nullopt};
}

PreviewNotice PreviewNotices::preparing() {
    return {"Preparing preview…",
            "Waiting for this canvas’s preview to become available.",
            "clock",
            true,
            std::nullopt,
            true,
            std::nullopt};
}

PreviewNotice PreviewNotices::neverYields() {
    return {
        "Preview unavailable",
        "This story kept its page busy and never finished rendering, so Morvex stopped it to keep the other "
        "previews working. Check that it does not set its state on every render, then retry.",
        "exclamationmark.triangle",
        false,
        "Retry preview",
        false,
        std::nullopt};
}

std::string PreviewNotices::branchConflictMessage(std::string_view branchContext) {
    // An empty context gets a sentence of its own, so the advice below never stands alone.
    std::string message = branchContext.empty() ? std::string("No users or branches recorded for this file.")
                                                : std::string(branchContext);
    message += "\n\nCheck that this computer has the required project changes, then retry. Your design and "
               "comments are "
               "preserved.";
    return message;
}

std::string PreviewNotices::detailsHeadline(const PreviewNotice& notice) {
    if (!notice.details) return "";
    // A view into the notice's own text; the results are copied out as strings.
    std::string_view rest = *notice.details;
    constexpr std::string_view kBlank = " \t\r\n";
    while (!rest.empty()) {
        std::string_view line = rest.substr(0, rest.find('\n'));
        // Drops the line and its newline. The last line may have none: for "abc" that would be 4
        // of 3 characters, and removing more than is left is undefined, hence the minimum.
        rest.remove_prefix(std::min(rest.size(), line.size() + 1));
        auto start = line.find_first_not_of(kBlank);
        if (start == std::string_view::npos) continue;
        line = line.substr(start);
        // The line has a character that is not blank by now, so the search from the end succeeds.
        // Details of "\n  Error: x \r\n at y" give "Error: x".
        return std::string(line.substr(0, line.find_last_not_of(kBlank) + 1));
    }
    return "";
}

} // namespace morvex
