#pragma once

#include "platform/Uuid.h"

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace morvex {

// A tab as the rules below see it.
struct TabSlot {
    Uuid tabID;
    Uuid groupID;
    bool isVisible = false;
};

// The tab to show when the tab at `closing` goes: the next tab of its group
// after it, else the nearest before it, else the first other visible tab of
// the list. None when `closing` is out of range or nothing qualifies.
std::optional<std::size_t> replacementTab(const std::vector<TabSlot>& tabs, std::size_t closing);

// The position `step` places from `index` in a ring of `count`, either way.
std::size_t cycledIndex(std::size_t index, std::size_t count, int step);

// The width of a tab whose icon, whole title, marks and close button take
// `contentWidth` points: all of it while that fits between the bounds.
double tabWidth(double contentWidth);

// "name — folder" for a recent file; "name — /" in the root folder, and the
// bare name for a path that has no folder.
std::string recentTitle(const std::filesystem::path& file);

} // namespace morvex
