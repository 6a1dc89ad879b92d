#pragma once

#include "inspector/story/StoryControlRow.h"
#include "inspector/values/StoryRowWarmQueue.h"
#include "platform/MainQueue.h"
#include "store/InspectorRowWarmer.h"

#include <cstddef>
#include <gtkmm/box.h>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace morvex {

// The story-control rows of a tab, kept by control id across changes of the
// selection and the story, so a row is built once and then only updated. It
// also builds rows ahead of time, one per step with the main loop free in
// between, as soon as a story's controls are known. Every row lives in the
// one list the cache is attached to, hidden unless that list shows it.
// Main thread only.
class StoryControlRowCache final : public InspectorRowWarmer {
  public:
    // The list trims the cache back to this after each of its updates.
    static constexpr std::size_t kRowLimit = StoryRowWarmQueue::kMaxWarmRows;

    explicit StoryControlRowCache(MainQueue& queue);
    ~StoryControlRowCache() override;
    StoryControlRowCache(const StoryControlRowCache&) = delete;
    StoryControlRowCache& operator=(const StoryControlRowCache&) = delete;

    // Queues the controls that have no row yet and starts warming if it is not under way.
    void prepare(const std::vector<StoryControl>& controls) override;
    // Stops warming, forgets the queue and drops the rows, all of them or all
    // but those a list shows.
    void removeAll(bool preservingVisible) override;
    // Makes `list` the home of every cached row; rows not yet in it join it
    // hidden. The list's owner detaches it before the list goes.
    void attach(Gtk::Box& list);
    void detach(Gtk::Box& list);
    // The cached row of the control's id, or a new blank one stored under it
    // (not yet in any list).
    StoryControlRow& row(const StoryControl& control);
    StoryControlRow* find(const std::string& id) const;
    // Drops rows no list shows until at most `limit` remain.
    void trimInactive(std::size_t limit);

    std::size_t rowCount() const override { return m_rows.size(); }
    std::size_t pendingCount() const override { return m_pending.size(); }
    bool warming() const { return m_warmStep.isActive(); }
    // Rows built ahead of time since the cache was made.
    std::size_t warmedCount() const { return m_warmed; }

  private:
    void warmNext();
    void scheduleWarmStep();
    void drop(const std::string& id);
    std::vector<CachedStoryRow> snapshot() const;

    MainQueue& m_queue;
    std::unordered_map<std::string, std::unique_ptr<StoryControlRow>> m_rows;
    StoryRowWarmQueue m_pending;
    Timer m_warmStep;
    Gtk::Box* m_activeRoot = nullptr;
    std::size_t m_warmed = 0;
};

} // namespace morvex
