#pragma once

#include <string>
#include <vector>

namespace morvex {

// The commands of a frame's actions menu.
enum class FrameMenuAction { explore, copyToHTML, copyLink, separator, duplicate, openStory };

struct FrameMenuEntry {
    std::string title;
    FrameMenuAction action = FrameMenuAction::separator;

    friend bool operator==(const FrameMenuEntry&, const FrameMenuEntry&) = default;
};

// The entries, in order, for a story, a local component or any other item.
std::vector<FrameMenuEntry> frameMenuEntries(bool isStory, bool isLocalComponent);

} // namespace morvex
