#pragma once

#include <chrono>
#include <functional>
#include <memory>

namespace morvex {

// One frame of the display a view is drawn on: when the frame is presented
// and how long the display means each frame to last.
struct DisplayTick {
    std::chrono::steady_clock::time_point frameTime;
    std::chrono::duration<double> targetInterval{0};
};

using DisplayTickHandler = std::function<void(const DisplayTick&)>;

// Calls its handler once per displayed frame of one view until it is
// dropped; dropping it guarantees no further call.
class DisplayLink {
  public:
    virtual ~DisplayLink() = default;

  protected:
    DisplayLink() = default;
};

// Makes a display link for the view that is being recorded; none when the
// view is not on a display.
using DisplayLinkFactory = std::function<std::unique_ptr<DisplayLink>(DisplayTickHandler)>;

} // namespace morvex
