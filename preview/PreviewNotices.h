#pragma once

#include "store/PreviewHealth.h"

#include <optional>
#include <string>
#include <string_view>

namespace morvex {

// The notices a live artboard view raises itself.
struct PreviewNotices {
    // A failed load or a stopped page process; `details` is the error's text.
    static PreviewNotice reconnecting(std::optional<std::string> details);
    // While a reported render failure may still be a save in progress.
    static PreviewNotice settling();
    // A render failure that lasted: the page may need changes this machine lacks.
    static PreviewNotice branchConflict(std::string_view branchContext, std::string details);
    // A web page whose address is not one to load; `reason` says why.
    static PreviewNotice refusedAddress(std::string reason);
    // A story waiting for its canvas's preview server.
    static PreviewNotice preparing();
    // The page kept its web process busy for good (a story that sets its
    // state on every render) and was stopped, so the other previews go on.
    static PreviewNotice neverYields();
    // The body of the branch-conflict notice for the users and branches recorded.
    static std::string branchConflictMessage(std::string_view branchContext);
    // The first line of the notice's details that has text, trimmed: what
    // went wrong, in the words of the page or the connection. Empty when the
    // notice has no details.
    static std::string detailsHeadline(const PreviewNotice& notice);
};

} // namespace morvex
