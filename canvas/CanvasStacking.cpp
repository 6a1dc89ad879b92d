/*
 * Sorts the ranked children among the positions they already occupy, by collecting them as slots,
 * sorting a copy and writing the views back.
 */
#include "canvas/CanvasStacking.h"

#include <algorithm>

namespace morvex {

std::optional<std::vector<CanvasSubview*>>
restackedSubviews(const std::vector<CanvasSubview*>& subviews,
                  const std::function<std::optional<std::size_t>(const CanvasSubview&)>& rankOf) {
    struct Slot {
        std::size_t position;
        std::size_t rank;
        CanvasSubview* view;
    };
    std::vector<Slot> slots;
    for (std::size_t position = 0; position < subviews.size(); ++position)
        if (auto rank = rankOf(*subviews[position])) slots.push_back({position, *rank, subviews[position]});
    // Equal ranks count as ordered, so ties alone cause no restacking.
    bool ordered = std::is_sorted(slots.begin(), slots.end(),
                                  [](const Slot& a, const Slot& b) { return a.rank < b.rank; });
    if (ordered) return std::nullopt;
    std::vector<Slot> sorted = slots;
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const Slot& a, const Slot& b) { return a.rank < b.rank; });
    std::vector<CanvasSubview*> result = subviews;
    // Children A, x, B with ranks 2, none, 1 hold slots 0 and 2, which are refilled to give B, x,
    // A.
    for (std::size_t k = 0; k < slots.size(); ++k)
        result[slots[k].position] = sorted[k].view;
    return result;
}

} // namespace morvex
