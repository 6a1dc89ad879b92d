#pragma once

#include "storybook/StoryControls.h"

#include <cstddef>
#include <vector>

namespace morvex {

// What the canvas asks of the inspector's cache of story-control rows: to
// build rows ahead once a story's controls are known (when the canvas is at
// rest and memory is not tight), to let them go when the application leaves
// the foreground or previews run short of memory, and how many it holds.
class InspectorRowWarmer {
  public:
    virtual ~InspectorRowWarmer() = default;
    virtual void prepare(const std::vector<StoryControl>& controls) = 0;
    virtual void removeAll(bool preservingVisible) = 0;
    virtual std::size_t rowCount() const = 0;
    virtual std::size_t pendingCount() const = 0;
};

} // namespace morvex
