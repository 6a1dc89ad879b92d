/*
 * Owns the story rows by control id and builds missing ones on delayed steps of the main queue,
 * one control at a time. `prepare` fills `m_pending`, and `warmNext` takes a control from it and
 * books the next step until none comes. Removing and trimming both choose from a `snapshot` of
 * which rows are shown, and `drop` takes a row out of its list before destroying it.
 */
#include "inspector/story/StoryControlRowCache.h"

namespace morvex {

namespace {

// The width the inspector gives a row; a warmed row is measured at it so
// that showing it later costs no style or size work.
constexpr int kWarmRowWidth = 257;

bool storyRowShown(const StoryControlRow& row) {
    return row.get_parent() != nullptr && row.get_visible();
}

void unparentStoryRow(StoryControlRow& row) {
    if (auto* list = dynamic_cast<Gtk::Box*>(row.get_parent())) list->remove(row);
}

} // namespace

StoryControlRowCache::StoryControlRowCache(MainQueue& queue) : m_queue(queue) {}

StoryControlRowCache::~StoryControlRowCache() {
    // The pending step captures `this`, so it is cancelled before the rows are taken apart.
    m_warmStep.cancel();
    for (auto& [id, row] : m_rows)
        unparentStoryRow(*row);
}

void StoryControlRowCache::prepare(const std::vector<StoryControl>& controls) {
    // Controls added while warming is under way are picked up by the running chain, so no second
    // one is started.
    m_pending.add(controls, [this](const std::string& id) { return m_rows.contains(id); });
    if (m_warmStep.isActive() || m_pending.empty()) return;
    // The first row waits a step too: preparing happens while something else
    // (a page answering, a selection) already holds this turn of the loop.
    scheduleWarmStep();
}

void StoryControlRowCache::scheduleWarmStep() {
    m_warmStep = m_queue.postAfter(StoryRowWarmQueue::kStep, [this] { warmNext(); });
}

void StoryControlRowCache::warmNext() {
    auto control = m_pending.next(m_rows.size());
    // Ends the chain: no step is booked until `prepare` starts one again.
    if (!control) return;
    // The list may have built this row itself since the control was queued.
    if (!m_rows.contains(control->id)) {
        auto& built = row(*control);
        // No override, session or callback: this is enough to build the editor, and the list's own
        // update brings the rest.
        StoryControlRow::Inputs blank;
        blank.control = *control;
        built.update(std::move(blank), nullptr, {});
        int minimum = 0, natural = 0, baseline = 0;
        built.measure(Gtk::Orientation::VERTICAL, kWarmRowWidth, minimum, natural, baseline, baseline);
        built.measure(Gtk::Orientation::HORIZONTAL, -1, minimum, natural, baseline, baseline);
        // Hidden before it is appended, so it does not flash up. Without an attached list the row
        // stays parentless until `attach`.
        if (m_activeRoot && built.get_parent() != m_activeRoot) {
            built.set_visible(false);
            m_activeRoot->append(built);
        }
        ++m_warmed;
    }
    scheduleWarmStep();
}

void StoryControlRowCache::removeAll(bool preservingVisible) {
    m_warmStep.cancel();
    m_pending.clear();
    // The ids are collected before the loop starts, since `drop` erases from the map that
    // `snapshot` walks.
    for (const auto& id : storyRowsToRemove(snapshot(), preservingVisible))
        drop(id);
}

void StoryControlRowCache::attach(Gtk::Box& list) {
    if (m_activeRoot == &list) return;
    m_activeRoot = &list;
    for (auto& [id, row] : m_rows) {
        if (row->get_parent() == &list) continue;
        // A widget can have only one parent, so the row leaves its old list before it joins this
        // one.
        unparentStoryRow(*row);
        row->set_visible(false);
        list.append(*row);
    }
}

void StoryControlRowCache::detach(Gtk::Box& list) {
    if (m_activeRoot != &list) return;
    for (auto& [id, row] : m_rows)
        if (row->get_parent() == &list) list.remove(*row);
    m_activeRoot = nullptr;
}

StoryControlRow& StoryControlRowCache::row(const StoryControl& control) {
    // A new id gets an empty slot that is filled at once, so no null row stays in the map. The
    // control is not applied to the row; the caller has to `update` it.
    auto& slot = m_rows[control.id];
    if (!slot) slot = std::make_unique<StoryControlRow>();
    return *slot;
}

StoryControlRow* StoryControlRowCache::find(const std::string& id) const {
    auto found = m_rows.find(id);
    return found == m_rows.end() ? nullptr : found->second.get();
}

void StoryControlRowCache::trimInactive(std::size_t limit) {
    for (const auto& id : storyRowsToTrim(snapshot(), limit))
        drop(id);
}

void StoryControlRowCache::drop(const std::string& id) {
    auto found = m_rows.find(id);
    if (found == m_rows.end()) return;
    unparentStoryRow(*found->second);
    m_rows.erase(found);
}

std::vector<CachedStoryRow> StoryControlRowCache::snapshot() const {
    std::vector<CachedStoryRow> rows;
    rows.reserve(m_rows.size());
    for (const auto& [id, row] : m_rows)
        rows.push_back({id, storyRowShown(*row)});
    return rows;
}

} // namespace morvex
