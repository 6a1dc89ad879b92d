/*
 * Shows the preview servers as expandable rows and passes the person's Stop and keep-running
 * choices to the registry. Changes in the registry or the store lead through scheduleFollow() to
 * follow(), which gathers the entries, usage texts and error and calls rebuild() only when one of
 * them differs from what is shown. The rows are thrown away and made anew on a rebuild, so nothing
 * may hold on to a row widget beyond it. Actions on a row go to the registry by record id.
 */
#include "app/PreviewServersView.h"

#include "inspector/InspectorActionButton.h"
#include "inspector/InspectorDisclosureRow.h"
#include "inspector/InspectorStyle.h"

#include <algorithm>
#include <glibmm/main.h>
#include <set>

namespace morvex {
namespace {

Gtk::Label& makeServerLabel(const std::string& text, bool selectable = false) {
    auto* label = Gtk::make_managed<Gtk::Label>(text);
    label->add_css_class(InspectorStyle::kLabelText);
    label->set_xalign(0);
    label->set_wrap(true);
    label->set_selectable(selectable);
    return *label;
}

} // namespace

PreviewServersView::PreviewServersView(AppStore& store, PreviewServers& servers, bool initiallyExpanded)
    : Gtk::Box(Gtk::Orientation::VERTICAL, 0), m_store(store), m_servers(servers),
      m_section(kTitle, initiallyExpanded, std::nullopt, std::nullopt, "", 14),
      m_refresh("Refresh preview servers", "arrow.clockwise", [this] { refresh(); }) {
    InspectorStyle::install();
    add_css_class(InspectorStyle::kValueText);
    m_section.actions().append(m_refresh);

    m_empty.set_text(kEmptyText);
    m_empty.add_css_class(InspectorStyle::kLabelText);
    m_empty.set_xalign(0);
    m_error.add_css_class(InspectorStyle::kWarningText);
    m_error.set_xalign(0);
    m_error.set_wrap(true);
    m_section.content().append(m_empty);
    m_section.content().append(m_rows);
    m_section.content().append(m_error);
    append(m_section);

    m_serversSubscription = m_servers.observe([this] { scheduleFollow(); });
    m_storeSubscription = m_store.observe([this](AppStore::Published) { scheduleFollow(); });
    // Being shown asks the registry for a new reading, while the follow() below fills the section
    // at once with what the registry already knows.
    signal_map().connect([this] { refresh(); });
    follow();
}

PreviewServersView::~PreviewServersView() {
    // The idle callback holds a bare `this` and would otherwise run on a destroyed view.
    m_pendingFollow.disconnect();
}

void PreviewServersView::scheduleFollow() {
    // Notifications that arrive before the idle callback runs share it: five changes in a row lead
    // to one follow().
    if (m_pendingFollow.connected()) return;
    m_pendingFollow = Glib::signal_idle().connect([this] {
        follow();
        // Returning false makes the idle callback run once instead of repeating.
        return false;
    });
}

void PreviewServersView::refresh() {
    m_servers.refreshInBackground();
}

// Gives null for an id that is not shown. The pointer is good only until the next rebuild().
InspectorDisclosureRow* PreviewServersView::row(const std::string& entryID) const {
    auto found = m_rowsByID.find(entryID);
    return found == m_rowsByID.end() ? nullptr : found->second;
}

void PreviewServersView::follow() {
    // Dropping the pending callback first means a direct call also covers it, and a change
    // reported from here on can schedule a new one.
    m_pendingFollow.disconnect();
    auto entries = previewServerEntries(
        m_servers, currentFileAddresses(m_store.model(), m_store.inferredStorybookURL()));
    std::map<std::string, std::string> usage;
    for (const auto& entry : entries)
        if (entry.record) usage[entry.id] = m_servers.usage(entry.record->id);
    // m_built forces the first pass through: with no servers and no error everything would compare
    // equal to the initial members, and the empty text would not be set up.
    if (m_built && entries == m_entries && usage == m_shownUsage && m_servers.error() == m_shownError) return;
    m_built = true;
    m_entries = std::move(entries);
    m_shownUsage = std::move(usage);
    m_shownError = m_servers.error();
    rebuild();
}

void PreviewServersView::showStoredKeepRunning(Gtk::CheckButton& check, const Uuid& id) {
    const auto& records = m_servers.records();
    auto found = std::find_if(records.begin(), records.end(),
                              [&](const PreviewServers::Record& record) { return record.id == id; });
    // A record that is no longer in the registry counts as not kept running.
    bool stored = found != records.end() && found->keepRunning;
    if (check.get_active() == stored) return;
    // set_active() emits the toggled signal at once. The flag makes the handler in makeRow()
    // ignore it, so putting the switch back does not write to the registry again.
    m_showingStoredValue = true;
    check.set_active(stored);
    m_showingStoredValue = false;
}

void PreviewServersView::rebuild() {
    // Open rows are remembered by entry id before any are removed, because m_rowsByID holds plain
    // pointers that do not keep the widgets alive.
    std::set<std::string> expanded;
    for (const auto& [id, row] : m_rowsByID)
        if (row->isExpanded()) expanded.insert(id);
    while (auto* child = m_rows.get_first_child())
        m_rows.remove(*child);
    m_rowsByID.clear();

    for (std::size_t index = 0; index < m_entries.size(); ++index) {
        const auto& entry = m_entries[index];
        auto& row = makeRow(entry, index + 1 == m_entries.size());
        m_rows.append(row);
        m_rowsByID[entry.id] = &row;
        // A row the user opened stays open across a refresh.
        if (expanded.contains(entry.id)) g_signal_emit_by_name(row.button().gobj(), "clicked");
    }
    bool none = m_servers.records().empty() && m_servers.untrackedAddresses().empty();
    m_empty.set_visible(none);
    m_rows.set_visible(!m_entries.empty());
    m_error.set_visible(m_shownError.has_value());
    m_error.set_text(m_shownError.value_or(""));
}

InspectorDisclosureRow& PreviewServersView::makeRow(const PreviewServerEntry& entry, bool last) {
    std::optional<std::string> badge;
    if (entry.currentFile) badge = kCurrentFileBadge;
    auto* row = Gtk::make_managed<InspectorDisclosureRow>(entry.name, badge, !last);
    Gtk::Box& content = row->content();
    content.append(makeServerLabel(entry.address, true));
    // Without a record there is no id to stop or to keep running, so an untracked server's row
    // ends with the explanatory text.
    if (!entry.record) {
        content.append(makeServerLabel(kUntrackedText));
        return *row;
    }

    // The handlers below capture a copy of the id; `entry` refers into m_entries, which the next
    // follow() may replace while the row is still there.
    Uuid id = entry.record->id;
    auto* line = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 6);
    // follow() fills m_shownUsage for every entry with a record before rebuild() runs, so the
    // lookup finds its text.
    auto& usageLabel = makeServerLabel("Morvex \u00b7 " + m_shownUsage[entry.id]);
    usageLabel.set_hexpand(true);
    usageLabel.set_valign(Gtk::Align::CENTER);
    line->append(usageLabel);
    auto* stop =
        Gtk::make_managed<InspectorActionButton>(kStopTitle, [this, id] { m_servers.stop(id, true); });
    stop->set_hexpand(false);
    stop->set_tooltip_text(kStopTooltip);
    stop->set_valign(Gtk::Align::CENTER);
    line->append(*stop);
    content.append(*line);

    auto* keepRunning = Gtk::make_managed<Gtk::CheckButton>(kKeepRunningTitle);
    // The stored value is set before the handler is connected, so building a row does not count as
    // the person's toggle.
    keepRunning->set_active(entry.record->keepRunning);
    keepRunning->signal_toggled().connect([this, id, keepRunning] {
        if (m_showingStoredValue) return;
        m_servers.setKeepRunning(keepRunning->get_active(), id);
        // The registry has the last word. If the person ticks the switch but the record still says
        // false afterwards, the tick is taken away again.
        showStoredKeepRunning(*keepRunning, id);
    });
    content.append(*keepRunning);
    return *row;
}

} // namespace morvex
