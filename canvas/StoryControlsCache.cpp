/*
 * Answers requests for a story's controls from the last reading of each item, or by asking the
 * item's live page after a short wait. Both ways answer through the main queue or the page's
 * callback, not from within the request itself. Each delayed step first checks the read's own
 * flag, and those that use the cache also check that it still exists. A page reading counts only
 * if the item's rendering key is the same before and after it.
 */
#include "canvas/StoryControlsCache.h"

namespace morvex {

StoryControlsCache::StoryControlsCache(MainQueue& queue, StoryControlsCacheHost host)
    : m_queue(queue), m_host(std::move(host)) {}

std::optional<StoryControlMetadata> StoryControlsCache::cachedStoryControls(const Uuid& itemID) const {
    auto entry = m_entries.find(itemID);
    if (entry == m_entries.end()) return std::nullopt;
    // An entry for another story is passed over but not removed; the next store replaces it.
    // Without a storyKey callback nothing is compared.
    if (m_host.storyKey && entry->second.storyKey != m_host.storyKey(itemID)) return std::nullopt;
    return entry->second.metadata;
}

StoryControlsRead
StoryControlsCache::readStoryControls(const Uuid& itemID, const std::string& storyID,
                                      std::function<void(Result<StoryControlMetadata>)> done) {
    // The returned handle shares this flag with every later step; once it is false, done is no
    // longer called.
    auto live = std::make_shared<bool>(true);
    if (auto cached = cachedStoryControls(itemID)) {
        // On the main loop like every answer, but without the wait.
        auto answer = m_queue.postAfter(std::chrono::milliseconds(0), [live, done, metadata = *cached] {
            if (*live) done(metadata);
        });
        return StoryControlsRead(live, std::move(answer));
    }
    // The flag is captured by value, so the callback can test it before touching this, even after
    // the cache is destroyed.
    auto wait = m_queue.postAfter(kReadDelay, [this, itemID, storyID, live, done, alive = m_alive] {
        if (*alive && *live) lookAfterDelay(itemID, storyID, live, done);
    });
    return StoryControlsRead(live, std::move(wait));
}

void StoryControlsCache::lookAfterDelay(const Uuid& itemID, const std::string& storyID,
                                        const std::shared_ptr<bool>& live,
                                        const std::function<void(Result<StoryControlMetadata>)>& done) {
    // Looked up again because a reading may have been stored from elsewhere during the wait.
    if (auto cached = cachedStoryControls(itemID)) return done(*cached);
    if (!m_host.isMounted || !m_host.isMounted(itemID) || !m_host.readPage) {
        // This read still fails; the request only lets a later read find the item mounted.
        if (m_host.wantLive) m_host.wantLive(itemID);
        return done(fail("The preview is not live yet.", kNotMountedCode));
    }
    auto keyBefore = m_host.renderingKey ? m_host.renderingKey(itemID) : std::nullopt;
    m_host.readPage(itemID, storyID,
                    [this, itemID, live, done, keyBefore, alive = m_alive](Result<nlohmann::json> payload) {
                        if (!*alive || !*live) return;
                        if (!payload) return done(std::unexpected(std::move(payload).error()));
                        auto keyAfter = m_host.renderingKey ? m_host.renderingKey(itemID) : std::nullopt;
                        if (keyAfter != keyBefore)
                            return done(
                                fail("The story changed while its controls were read.", kCancelledCode));
                        auto metadata = StoryControlMetadata::fromPayload(*payload);
                        // Stored before done runs, so a caller that looks in the cache from its
                        // callback finds this reading.
                        store(itemID, metadata);
                        if (m_host.stopWanting) m_host.stopWanting(itemID);
                        done(std::move(metadata));
                    });
}

void StoryControlsCache::store(const Uuid& itemID, StoryControlMetadata metadata) {
    auto storyKey = m_host.storyKey ? m_host.storyKey(itemID) : std::nullopt;
    auto entry = m_entries.find(itemID);
    // The story key is compared as well as the metadata: equal controls of another story must
    // still replace the entry, or lookups would go on rejecting it.
    if (entry != m_entries.end() && entry->second.storyKey == storyKey && entry->second.metadata == metadata)
        return;
    m_entries[itemID] = Entry{metadata, storyKey};
    if (m_host.changed) m_host.changed(itemID, metadata);
}

void StoryControlsCache::forget(const Uuid& itemID) {
    m_entries.erase(itemID);
}

void StoryControlsCache::clear() {
    m_entries.clear();
}

} // namespace morvex
