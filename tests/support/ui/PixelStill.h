#pragma once

#include "canvas/CanvasImages.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace morvex::test {

// A still made of straight RGBA bytes, row after row, as the canvas gets
// them from live views.
std::shared_ptr<const StillImage> stillFromPixels(int width, int height,
                                                  const std::vector<std::uint8_t>& rgba);

} // namespace morvex::test
