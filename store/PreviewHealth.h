#pragma once

#include <string>

namespace morvex {

// The state of a tab's connection to its Storybook server.
// FIXME: the notice of each state arrives with the preview-health work.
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

} // namespace morvex
