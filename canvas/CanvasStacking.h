#pragma once

#include "canvas/CanvasSubview.h"

#include <cstddef>
#include <functional>
#include <optional>
#include <vector>

namespace morvex {

// The children of the canvas with the ranked ones (item views, ranked by
// their item's place in the page) sorted among the positions ranked views
// already hold; every unranked child keeps its position, and equal ranks
// keep their order. None when the order is already right.
std::optional<std::vector<CanvasSubview*>>
restackedSubviews(const std::vector<CanvasSubview*>& subviews,
                  const std::function<std::optional<std::size_t>(const CanvasSubview&)>& rankOf);

} // namespace morvex
