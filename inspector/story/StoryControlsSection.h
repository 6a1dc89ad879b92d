#pragma once

#include "document/CanvasRecords.h"
#include "inspector/InspectorSection.h"
#include "inspector/SidebarSearchField.h"
#include "inspector/story/StoryControlRow.h"
#include "inspector/story/StoryControlRowCache.h"
#include "platform/MainQueue.h"

#include <chrono>
#include <functional>
#include <glibmm/main.h>
#include <gtkmm/button.h>
#include <gtkmm/label.h>
#include <gtkmm/togglebutton.h>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace morvex {

// The typed editor of one group of story controls (a story's args, a frame's
// globals, the canvas globals): a row per control, in the order given, with
// a search row and an "only overridden" filter for groups of nine or more.
//
// Rows are kept by control id and only updated when values change. A long
// group is listed at once at its full height, but its rows are built a
// frame's worth at a time, so showing a story of hundreds of controls never
// holds the main loop for more than a frame. The section of a story's own
// args keeps its rows in a row cache that outlives changes of story.
class StoryControlsSection : public InspectorSection {
  public:
    using Change =
        std::function<Result<void>(const std::string& id, const std::optional<std::string>& value)>;

    static constexpr int kRowHeight = 30;
    static constexpr int kRowSpacing = 4;
    // Rows built in one go before the rest wait for the next frames; the
    // first pass builds at least a few, so a short group shows whole at once.
    static constexpr std::chrono::milliseconds kFillBudget{6};
    static constexpr int kFirstRows = 8;

    StoryControlsSection(std::string title, std::string help, Change onChange);
    ~StoryControlsSection() override;

    // Keeps this section's rows in a cache of its own, warmed on `queue`.
    void useRowCache(MainQueue& queue);
    StoryControlRowCache* rowCache() { return m_cache.get(); }
    // The tab's draft session; rows register the text being typed with it.
    void setDraftSession(InspectorDraftSession* session) { m_draftSession = session; }

    // `resetIdentity` is the edited item: a text typed into a row belongs to it.
    void show(const std::vector<StoryControl>& controls, const StringMap& values, const StringMap& inherited,
              std::optional<Uuid> resetIdentity = std::nullopt);

    // The built row of a listed control; none while it is filtered out or not built yet.
    StoryControlRow* row(const std::string& id);
    // The ids listed now (filtered), in order.
    const std::vector<std::string>& listedIDs() const { return m_listedIDs; }
    // Whether every listed row is built.
    bool filled() const { return !m_filling; }
    // The rows' container: its height is the whole list's, built or not.
    const Gtk::Box& list() const { return m_list; }
    const Gtk::Label& emptyState() const { return m_empty; }

    Gtk::Widget& searchRow() { return m_searchRow; }
    Gtk::Entry& searchEntry() { return m_search.entry(); }
    Gtk::Button& clearSearchButton() { return m_clearSearch; }
    Gtk::ToggleButton& overridesFilter() { return m_overridesOnly; }

  private:
    void relist();
    // Updates the listed rows and builds missing ones until `deadline`, at
    // least `minimumBuilt`; true when every listed row is built.
    bool fill(std::chrono::steady_clock::time_point deadline, int minimumBuilt);
    StoryControlRow* existingRow(const std::string& id);
    StoryControlRow& newRow(const StoryControl& control);
    void hideUnlisted(const std::vector<std::string>& listed);
    void startFilling();
    void schedulePrune();
    // Drops rows no longer listed: a section's own at once, a cache's beyond its limit.
    void pruneRows();

    Change m_onChange;
    InspectorDraftSession* m_draftSession = nullptr;
    std::vector<StoryControl> m_controls;
    StringMap m_values;
    StringMap m_inherited;
    std::optional<Uuid> m_resetIdentity;
    bool m_shownOnce = false;

    std::vector<StoryControl> m_listed;
    std::vector<std::string> m_listedIDs;
    bool m_filling = false;
    guint m_fillTick = 0;
    sigc::connection m_prune;

    SidebarSearchField m_search{"Find a property", false};
    Gtk::Box& m_searchRow = m_search;
    Gtk::Button m_clearSearch;
    Gtk::ToggleButton m_overridesOnly;
    bool m_settingFilter = false;
    Gtk::Box m_list{Gtk::Orientation::VERTICAL, kRowSpacing};
    Gtk::Label m_empty;
    // Rows of a section without a cache.
    std::map<std::string, std::unique_ptr<StoryControlRow>> m_ownRows;
    // Declared after the list: it takes its rows out of the list as it goes.
    std::unique_ptr<StoryControlRowCache> m_cache;
};

} // namespace morvex
