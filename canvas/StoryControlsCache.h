#pragma once

#include "platform/MainQueue.h"
#include "store/StoryControlsReader.h"

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

namespace morvex {

// What the cache needs of the canvas view it belongs to.
struct StoryControlsCacheHost {
    // Whether the item has a live view whose page can be asked.
    std::function<bool(const Uuid&)> isMounted;
    // Asks the item's live page for the story's controls payload.
    std::function<void(const Uuid&, const std::string& storyID, std::function<void(Result<nlohmann::json>)>)>
        readPage;
    // The key of the item's current rendering; a change means the item
    // changed while its page was read.
    std::function<std::optional<std::string>(const Uuid&)> renderingKey;
    // What the item's controls belong to (its story and address); a cached
    // reading for another story is not answered.
    std::function<std::optional<std::string>(const Uuid&)> storyKey;
    // The item is wanted live so a later read finds it mounted; and no longer.
    std::function<void(const Uuid&)> wantLive;
    std::function<void(const Uuid&)> stopWanting;
    // A new reading was stored.
    std::function<void(const Uuid&, const StoryControlMetadata&)> changed;
};

// The last controls read from each item's page. An answer from the cache
// costs one lookup; otherwise a read waits a moment (a selection that moves
// on costs no page work), then asks the item's live page, or asks for the
// item to go live when it is shown as a still. Main thread only.
class StoryControlsCache final : public StoryControlsReader {
  public:
    static constexpr std::chrono::milliseconds kReadDelay{180};

    StoryControlsCache(MainQueue& queue, StoryControlsCacheHost host);
    ~StoryControlsCache() override { *m_alive = false; }
    StoryControlsCache(const StoryControlsCache&) = delete;
    StoryControlsCache& operator=(const StoryControlsCache&) = delete;

    std::optional<StoryControlMetadata> cachedStoryControls(const Uuid& itemID) const override;
    [[nodiscard]] StoryControlsRead
    readStoryControls(const Uuid& itemID, const std::string& storyID,
                      std::function<void(Result<StoryControlMetadata>)> done) override;

    // Stores a reading made elsewhere (with a thumbnail capture); an equal
    // reading changes nothing and tells no one.
    void store(const Uuid& itemID, StoryControlMetadata metadata);
    // The item left the page.
    void forget(const Uuid& itemID);
    // The canvas shows another document.
    void clear();
    std::size_t entryCount() const { return m_entries.size(); }

  private:
    struct Entry {
        StoryControlMetadata metadata;
        std::optional<std::string> storyKey;
    };
    void lookAfterDelay(const Uuid& itemID, const std::string& storyID, const std::shared_ptr<bool>& live,
                        const std::function<void(Result<StoryControlMetadata>)>& done);

    MainQueue& m_queue;
    StoryControlsCacheHost m_host;
    std::map<Uuid, Entry> m_entries;
    // Answers for a cancelled read are dropped when the cache is gone too.
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace morvex
