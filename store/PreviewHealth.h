#pragma once

#include <optional>
#include <string>

namespace morvex {

// The state of a tab's connection to its Storybook server. The notice each
// state lays over the previews is previewHealthNotice() (PreviewHealthNotice.h).
enum class PreviewHealth {
    disconnected,
    checking,
    starting,
    connected,
    offline,
    failed,
    projectMissing,
    wrongServer
};

// One artboard preview that failed, as its frame view reported it.
struct ArtboardPreviewFailure {
    // Shown to the person and quoted to agents.
    std::string message;
    std::string kind;

    friend bool operator==(const ArtboardPreviewFailure&, const ArtboardPreviewFailure&) = default;
};

// A notice to show over an item's preview. The canvas view takes it from the
// store and hands it to the item's frame view unread.
struct PreviewNotice {
    std::string title;
    std::string message;
    std::string symbol;
    bool busy = false;
    // The action the notice offers, by name.
    std::optional<std::string> action;
    // The preview stays visible under the notice.
    bool preservesPreview = false;
    std::optional<std::string> details;
    // Busy again after the connection last failed: previews wait for the new
    // answer, as captures started now would most likely fail as before.
    bool followsAFailure = false;

    friend bool operator==(const PreviewNotice&, const PreviewNotice&) = default;
};

} // namespace morvex
