#pragma once

#include "platform/Error.h"
#include "platform/MainQueue.h"
#include "platform/Uuid.h"
#include "storybook/StoryControls.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace morvex {

// Ends the read it came from when it goes: its completion never runs.
class StoryControlsRead {
  public:
    StoryControlsRead() = default;
    StoryControlsRead(std::shared_ptr<bool> live, Timer wait)
        : m_live(std::move(live)), m_wait(std::move(wait)) {}
    StoryControlsRead(StoryControlsRead&&) = default;
    StoryControlsRead& operator=(StoryControlsRead&& other) noexcept {
        cancel();
        m_live = std::move(other.m_live);
        m_wait = std::move(other.m_wait);
        return *this;
    }
    StoryControlsRead(const StoryControlsRead&) = delete;
    StoryControlsRead& operator=(const StoryControlsRead&) = delete;
    ~StoryControlsRead() { cancel(); }
    void cancel() {
        if (m_live) *m_live = false;
        m_live.reset();
        m_wait = Timer();
    }

  private:
    std::shared_ptr<bool> m_live;
    Timer m_wait;
};

// Where the inspector gets a story's controls: the canvas view reads them
// from the item's live page and keeps the last reading per item.
class StoryControlsReader {
  public:
    // The error codes a read ends with.
    static constexpr const char* kNotMountedCode = "notMounted";
    static constexpr const char* kCancelledCode = "cancelled";

    virtual ~StoryControlsReader() = default;
    // The last reading of the item; none when it was never read or was dropped.
    virtual std::optional<StoryControlMetadata> cachedStoryControls(const Uuid& itemID) const = 0;
    // Reads the item's controls from its live page; `done` runs once on the
    // main loop, unless the returned handle goes first. An item shown as a
    // still fails with kNotMountedCode and is asked to go live, so a later
    // read can find it mounted.
    [[nodiscard]] virtual StoryControlsRead
    readStoryControls(const Uuid& itemID, const std::string& storyID,
                      std::function<void(Result<StoryControlMetadata>)> done) = 0;
};

} // namespace morvex
