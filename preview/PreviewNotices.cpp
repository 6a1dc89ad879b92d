#include "preview/PreviewNotices.h"

namespace morvex {

PreviewNotice PreviewNotices::reconnecting(std::optional<std::string> details) {
    return {"Reconnecting preview…",
            "Your design is preserved. Morvex will reconnect when Storybook is available.",
            "wifi.slash",
            false,
            "Retry preview",
            true,
            std::move(details)};
}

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

std::string PreviewNotices::branchConflictMessage(std::string_view branchContext) {
    std::string message = branchContext.empty() ? std::string("No users or branches recorded for this file.")
                                                : std::string(branchContext);
    message += "\n\nCheck that this computer has the required project changes, then retry. Your design and "
               "comments are "
               "preserved.";
    return message;
}

} // namespace morvex
