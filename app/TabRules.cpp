/*
 * Stateless rules for tab order, width and titles, worked out on plain values without touching a
 * widget.
 */
#include "app/TabRules.h"

#include <algorithm>
#include <cmath>

namespace morvex {

std::optional<std::size_t> replacementTab(const std::vector<TabSlot>& tabs, std::size_t closing) {
    if (closing >= tabs.size()) return std::nullopt;
    const Uuid& group = tabs[closing].groupID;
    for (std::size_t i = closing + 1; i < tabs.size(); ++i)
        if (tabs[i].groupID == group) return i;
    // The test reads i before lowering it, so the body sees closing - 1 down to 0 and never a
    // wrapped index.
    for (std::size_t i = closing; i-- > 0;)
        if (tabs[i].groupID == group) return i;
    for (std::size_t i = 0; i < tabs.size(); ++i)
        if (i != closing && tabs[i].isVisible) return i;
    return std::nullopt;
}

std::size_t cycledIndex(std::size_t index, std::size_t count, int step) {
    if (count == 0) return 0;
    auto n = static_cast<long long>(count);
    // The remainder keeps the dividend's sign, so index 0 with step -1 in a ring of 4 gives -1,
    // then 3.
    auto moved = (static_cast<long long>(index) + step) % n;
    return static_cast<std::size_t>(moved < 0 ? moved + n : moved);
}

double tabWidth(double contentWidth) {
    constexpr double kMinimum = 130, kMaximum = 240;
    // Rounding up keeps a content width of 150.2 whole, at 151.
    return std::clamp(std::ceil(contentWidth), kMinimum, kMaximum);
}

std::string recentTitle(const std::filesystem::path& file) {
    auto name = file.filename().string();
    auto parent = file.parent_path();
    // The root's own name is empty; it is shown as itself.
    auto folder = parent.filename().empty() ? parent.root_directory().string() : parent.filename().string();
    if (folder.empty()) return name;
    return name + " — " + folder;
}

} // namespace morvex
