#pragma once

#include "platform/MainQueue.h"
#include "store/StoryControlsReader.h"

#include <chrono>
#include <functional>
#include <string>
#include <string_view>

namespace morvex {

class AppStore;

// Brings the controls of the inspector's target into view: from the canvas
// view's cache at once, else by reading the live page, again every 0.3 s
// while the preview is not live yet, twelve reads at most. A new request (a
// new target, story, readiness or a retry) drops the running load first.
// Main thread only.
class StoryControlsLoader {
  public:
    static constexpr int kMaxReads = 12;
    static constexpr std::chrono::milliseconds kRetryDelay{300};
    static constexpr std::string_view kNoControlsMessage =
        "No controls declared. Use the manual fields below.";
    static constexpr std::string_view kUnavailableMessage =
        "Controls unavailable. Use the manual fields below.";

    // `changed` runs after every change of what the loader shows.
    StoryControlsLoader(AppStore& store, StoryControlsReader& reader, std::function<void()> changed);
    StoryControlsLoader(const StoryControlsLoader&) = delete;
    StoryControlsLoader& operator=(const StoryControlsLoader&) = delete;

    // Starts a load when the store's request differs from the last one, or
    // when what the canvas has learned of the target's controls since says
    // otherwise than this loader.
    void follow();
    // "Retry controls": a fresh load even for the same target.
    void retry();

    // The target's cached controls, else those this loader read.
    StoryControlMetadata controlMetadata() const;
    bool loading() const { return m_loading; }
    const std::string& message() const { return m_message; }
    const InspectorControlsRequest& request() const { return m_request; }

  private:
    bool learnedMeanwhile() const;
    void load();
    void readOnce(const Uuid& targetID, const std::string& storyID);
    void didRead(const Uuid& targetID, const std::string& storyID, Result<StoryControlMetadata> result);

    AppStore& m_store;
    StoryControlsReader& m_reader;
    std::function<void()> m_changed;
    InspectorControlsRequest m_request;
    bool m_started = false;
    StoryControlMetadata m_loaded;
    bool m_loading = false;
    std::string m_message;
    std::optional<Uuid> m_selectionAtStart;
    int m_attempt = 0;
    StoryControlsRead m_read;
    Timer m_wait;
};

} // namespace morvex
