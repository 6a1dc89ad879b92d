/*
 * Builds the menu from top to bottom, so the order of the pushes is the order shown: six entries
 * for a story, four for a local component, three otherwise, the separator included.
 */
#include "preview/FrameMenu.h"

namespace morvex {

std::vector<FrameMenuEntry> frameMenuEntries(bool isStory, bool isLocalComponent) {
    std::vector<FrameMenuEntry> entries;
    if (isStory) entries.push_back({"Copy to Local Component", FrameMenuAction::explore});
    if (isStory || isLocalComponent) entries.push_back({"Copy to HTML Frame", FrameMenuAction::copyToHTML});
    entries.push_back({isStory ? "Copy link to Component" : "Copy link", FrameMenuAction::copyLink});
    entries.push_back({"", FrameMenuAction::separator});
    entries.push_back({"Duplicate", FrameMenuAction::duplicate});
    if (isStory) entries.push_back({"Open in Storybook", FrameMenuAction::openStory});
    return entries;
}

} // namespace morvex
