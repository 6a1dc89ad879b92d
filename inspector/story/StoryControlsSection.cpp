/*
 * Lists a story's controls as rows, narrowed by a search text and an overrides-only toggle, and
 * builds missing rows in slices so that a long list does not hold up the main loop. `show`, the
 * filter widgets and `useRowCache` all end in `relist`, which works out the listed controls, hides
 * rows that fell out and calls `fill`; what the time budget leaves unbuilt is continued on frame
 * ticks. Rows live either in the cache or in `m_ownRows`, a choice that `existingRow` and `newRow`
 * hide from the rest.
 */
#include "inspector/story/StoryControlsSection.h"

#include "inspector/story/StorySymbolFace.h"
#include "inspector/values/StoryControlFilter.h"

#include <algorithm>

namespace morvex {

namespace {

std::optional<std::string> storySectionValue(const StringMap& values, const std::string& id) {
    auto found = values.find(id);
    // A missing entry gives none, which is not the same as a stored empty string.
    if (found == values.end()) return std::nullopt;
    return found->second;
}

void setStorySectionSelected(Gtk::Widget& widget, bool selected) {
    if (selected)
        widget.set_state_flags(Gtk::StateFlags::SELECTED, false);
    else
        widget.unset_state_flags(Gtk::StateFlags::SELECTED);
}

} // namespace

StoryControlsSection::StoryControlsSection(std::string title, std::string help, Change onChange)
    : InspectorSection(std::move(title), true, std::nullopt, 0, std::move(help), 14),
      m_onChange(std::move(onChange)) {
    content().set_spacing(4);

    m_search.set_margin_bottom(4);
    m_search.onChanged = [this](const std::string&) {
        m_clearSearch.set_visible(!m_search.text().empty());
        relist();
    };
    m_clearSearch.set_has_frame(false);
    m_clearSearch.set_tooltip_text("Clear the search");
    auto* clearFace = Gtk::make_managed<Gtk::Box>();
    appendStorySymbolFace(*clearFace, "xmark.circle.fill", 11, "Clear");
    m_clearSearch.set_child(*clearFace);
    m_clearSearch.set_visible(false);
    m_clearSearch.signal_clicked().connect([this] {
        m_search.setText("");
        m_clearSearch.set_visible(false);
        relist();
    });
    m_search.append(m_clearSearch);
    m_overridesOnly.set_has_frame(false);
    m_overridesOnly.set_tooltip_text("Show only overridden properties");
    gtk_accessible_update_property(GTK_ACCESSIBLE(m_overridesOnly.gobj()), GTK_ACCESSIBLE_PROPERTY_LABEL,
                                   "Show only overridden properties", -1);
    auto* filterFace = Gtk::make_managed<Gtk::Box>();
    appendStorySymbolFace(*filterFace, "line.3.horizontal.decrease.circle", 11, "Overridden");
    m_overridesOnly.set_child(*filterFace);
    m_overridesOnly.signal_toggled().connect([this] {
        setStorySectionSelected(m_overridesOnly, m_overridesOnly.get_active());
        if (!m_settingFilter) relist();
    });
    m_search.append(m_overridesOnly);
    m_searchRow.set_visible(false);
    content().append(m_searchRow);

    content().append(m_list);

    m_empty.set_xalign(0);
    m_empty.add_css_class("dim-label");
    m_empty.set_margin_top(8);
    m_empty.set_margin_bottom(8);
    content().append(m_empty);
    // Sets the count and the empty text before the first `show`.
    relist();
}

StoryControlsSection::~StoryControlsSection() {
    // The idle callback and the tick both capture `this`, so they are stopped before the rows
    // leave the list.
    m_prune.disconnect();
    if (m_fillTick) m_list.remove_tick_callback(m_fillTick);
    if (m_cache) m_cache->detach(m_list);
    for (auto& [id, row] : m_ownRows)
        m_list.remove(*row);
}

void StoryControlsSection::useRowCache(MainQueue& queue) {
    if (m_cache) return;
    // The section's own rows are not handed over: they are destroyed, and `relist` makes new ones
    // in the cache.
    for (auto& [id, row] : m_ownRows)
        m_list.remove(*row);
    m_ownRows.clear();
    m_cache = std::make_unique<StoryControlRowCache>(queue);
    relist();
}

void StoryControlsSection::show(const std::vector<StoryControl>& controls, const StringMap& values,
                                const StringMap& inherited, std::optional<Uuid> resetIdentity) {
    // Only the ids are compared, so the same controls with new values or descriptions keep the
    // search as it is.
    bool idsMoved = StoryControlFilter::controlIDs(controls) != StoryControlFilter::controlIDs(m_controls);
    if (idsMoved && m_shownOnce) {
        // Another story: its search starts afresh.
        m_search.setText("");
        m_clearSearch.set_visible(false);
        // Unticking runs the toggled handler at once, while `m_controls` and the values are still
        // those of the earlier story. The flag keeps it from listing them.
        m_settingFilter = true;
        m_overridesOnly.set_active(false);
        m_settingFilter = false;
    }
    m_shownOnce = true;
    if (controls != m_controls) m_controls = controls;
    m_values = values;
    m_inherited = inherited;
    m_resetIdentity = resetIdentity;
    relist();
}

void StoryControlsSection::relist() {
    setCount(static_cast<int>(m_controls.size()));
    bool searchable = StoryControlFilter::showsSearchRow(m_controls.size());
    m_searchRow.set_visible(searchable);
    // With the search row hidden its text and toggle are ignored; a leftover filter would
    // otherwise hide controls with no visible way to clear it.
    auto search = searchable ? m_search.text() : std::string();
    bool onlyOverrides = searchable && m_overridesOnly.get_active();
    m_listed = StoryControlFilter::filtered(m_controls, search, onlyOverrides, m_values);
    auto ids = StoryControlFilter::controlIDs(m_listed);
    // Runs while `m_listedIDs` still holds the previous list, which is what the new ids are
    // compared with.
    hideUnlisted(ids);
    m_listedIDs = std::move(ids);

    // Three rows take three heights and two gaps, hence the one spacing subtracted from the
    // product. For no rows that would be negative, and `max` lifts it to 0.
    auto count = static_cast<int>(m_listed.size());
    // The whole list's height at once: rows still being built keep their place.
    m_list.set_size_request(-1, std::max(count * (kRowHeight + kRowSpacing) - kRowSpacing, 0));
    m_list.set_visible(count > 0);
    auto empty = StoryControlFilter::emptyStateText(m_controls.size(), m_listed.size());
    m_empty.set_text(std::string(empty));
    m_empty.set_visible(!empty.empty());

    // The first `kFirstRows` missing rows are built whatever the clock says; the deadline only
    // counts after them.
    m_filling = !fill(std::chrono::steady_clock::now() + kFillBudget, kFirstRows);
    if (m_filling) startFilling();
    if (m_cache) m_cache->attach(m_list);
}

void StoryControlsSection::hideUnlisted(const std::vector<std::string>& listed) {
    for (const auto& id : m_listedIDs)
        if (std::ranges::find(listed, id) == listed.end())
            if (auto* row = existingRow(id)) row->set_visible(false);
    schedulePrune();
}

void StoryControlsSection::schedulePrune() {
    if (m_prune.connected()) return;
    // Never within the turn that hid them: the row whose button or key led
    // here may still be in its own handler.
    m_prune = Glib::signal_idle().connect([this] {
        pruneRows();
        return false;
    });
}

void StoryControlsSection::pruneRows() {
    // Nothing is lost by leaving: the tick that completes the fill schedules another prune.
    if (m_filling) return;
    if (m_cache) return m_cache->trimInactive(StoryControlRowCache::kRowLimit);
    // Without a cache there is no reserve of hidden rows: whatever is not listed is destroyed.
    for (auto own = m_ownRows.begin(); own != m_ownRows.end();) {
        if (std::ranges::find(m_listedIDs, own->first) != m_listedIDs.end()) {
            ++own;
            continue;
        }
        m_list.remove(*own->second);
        own = m_ownRows.erase(own);
    }
}

// Walks the listed controls in order and returns whether all of them have rows. Take five controls
// with rows for 1, 2 and 4, and the budget spent at 3: `gap` is set there, 4 is updated and put in
// order but hidden, and 5 is not built. The next pass builds 3 and shows 4.
bool StoryControlsSection::fill(std::chrono::steady_clock::time_point deadline, int minimumBuilt) {
    if (m_cache) m_cache->attach(m_list);
    int built = 0;
    bool gap = false;
    Gtk::Widget* previous = nullptr;
    for (const auto& control : m_listed) {
        auto* row = existingRow(control.id);
        if (!row) {
            if (gap || (built >= minimumBuilt && std::chrono::steady_clock::now() >= deadline)) {
                gap = true;
                continue;
            }
            row = &newRow(control);
            ++built;
        }
        // Existing rows are updated on every pass, which costs little as `update` returns early
        // for equal inputs. The callback copies the id because `m_listed` is replaced by the next
        // `relist`.
        row->update({.control = control,
                     .override = storySectionValue(m_values, control.id),
                     .inherited = storySectionValue(m_inherited, control.id),
                     .resetIdentity = storyControlResetIdentity(control, m_resetIdentity),
                     .enabled = true},
                    m_draftSession, [this, id = control.id](const std::optional<std::string>& value) {
                        return m_onChange(id, value);
                    });
        if (row->get_parent() != &m_list) m_list.append(*row);
        // The first row has no `previous` and moves to the start; each later one moves behind its
        // predecessor. Unlisted rows so end up after the listed ones, and rows already in order
        // are not touched.
        if (row->get_prev_sibling() != previous) {
            if (previous)
                m_list.reorder_child_after(*row, *previous);
            else
                m_list.reorder_child_at_start(*row);
        }
        // Past a row still to be built, a row would sit in its slot: it waits.
        row->set_visible(!gap);
        previous = row;
    }
    return !gap;
}

StoryControlRow* StoryControlsSection::existingRow(const std::string& id) {
    if (m_cache) return m_cache->find(id);
    auto own = m_ownRows.find(id);
    return own == m_ownRows.end() ? nullptr : own->second.get();
}

StoryControlRow& StoryControlsSection::newRow(const StoryControl& control) {
    if (m_cache) return m_cache->row(control);
    // `fill` comes here only after `existingRow` found nothing, so no row in use is replaced.
    auto& slot = m_ownRows[control.id];
    slot = std::make_unique<StoryControlRow>();
    return *slot;
}

void StoryControlsSection::startFilling() {
    // One tick is enough: it reads `m_listed` anew on each frame, so a `relist` during a fill is
    // picked up as well.
    if (m_fillTick) return;
    m_fillTick = m_list.add_tick_callback([this](const Glib::RefPtr<Gdk::FrameClock>&) {
        // At least one missing row is built per frame, so the fill moves on even if a single row
        // costs more than the budget.
        m_filling = !fill(std::chrono::steady_clock::now() + kFillBudget, 1);
        if (m_filling) return true;
        // Returning false removes the callback, so its id is cleared as well. A stale one would
        // keep `startFilling` from ever starting again and have the destructor remove a tick that
        // is gone.
        m_fillTick = 0;
        schedulePrune();
        return false;
    });
}

StoryControlRow* StoryControlsSection::row(const std::string& id) {
    // A row can outlive its place in the list, so being listed is checked first. A listed control
    // whose row is not built yet gives null, while a row hidden behind a gap is still returned.
    if (std::ranges::find(m_listedIDs, id) == m_listedIDs.end()) return nullptr;
    auto* found = existingRow(id);
    return found && found->hasControl() && found->get_parent() == &m_list ? found : nullptr;
}

} // namespace morvex
