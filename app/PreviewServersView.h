#pragma once

#include "app/PreviewServerEntries.h"
#include "inspector/InspectorIconButton.h"
#include "inspector/InspectorSection.h"
#include "platform/ObserverList.h"
#include "store/AppStore.h"

#include <gtkmm/box.h>
#include <gtkmm/checkbutton.h>
#include <gtkmm/label.h>
#include <map>
#include <string>
#include <vector>

namespace morvex {

class InspectorDisclosureRow;

// The Storybook servers on this computer as an inspector section: Morvex's
// own, each with the tabs that use it, a Stop button and a keep-running
// switch, and the untracked ones, marked as not managed by Morvex. Servers of
// the current tab's document come first with a "Current file" badge. It
// refreshes the registry each time it is shown and on its refresh button;
// the registry reads the machine on a worker, so showing it never waits.
class PreviewServersView : public Gtk::Box {
  public:
    static constexpr const char* kTitle = "Preview servers";
    static constexpr const char* kEmptyText = "No Storybook servers running.";
    static constexpr const char* kUntrackedText = "External or untracked \u00b7 not managed by Morvex";
    static constexpr const char* kCurrentFileBadge = "Current file";
    static constexpr const char* kStopTitle = "Stop";
    static constexpr const char* kStopTooltip = "Stop this Morvex-owned server and its child processes";
    static constexpr const char* kKeepRunningTitle = "Keep running after Morvex quits";

    // The inspector starts it shut; a window of its own opens it.
    PreviewServersView(AppStore& store, PreviewServers& servers, bool initiallyExpanded = false);
    ~PreviewServersView() override;
    PreviewServersView(const PreviewServersView&) = delete;
    PreviewServersView& operator=(const PreviewServersView&) = delete;

    InspectorSection& section() { return m_section; }
    const std::vector<PreviewServerEntry>& entries() const { return m_entries; }
    // The rows shown, in order, keyed like `entries`.
    InspectorDisclosureRow* row(const std::string& entryID) const;

  private:
    void refresh();
    // Rebuilds once the current signal has run: a row's own button may be what changed the list.
    void scheduleFollow();
    void follow();
    void rebuild();
    // Puts a switch back to what the registry kept, as when the ledger could not be written.
    void showStoredKeepRunning(Gtk::CheckButton& check, const Uuid& id);
    InspectorDisclosureRow& makeRow(const PreviewServerEntry& entry, bool last);

    AppStore& m_store;
    PreviewServers& m_servers;
    InspectorSection m_section;
    InspectorIconButton m_refresh;
    Gtk::Label m_empty;
    Gtk::Box m_rows{Gtk::Orientation::VERTICAL, 0};
    Gtk::Label m_error;
    std::vector<PreviewServerEntry> m_entries;
    std::optional<std::string> m_shownError;
    bool m_built = false;
    std::map<std::string, InspectorDisclosureRow*> m_rowsByID;
    std::map<std::string, std::string> m_shownUsage;
    bool m_showingStoredValue = false;
    sigc::connection m_pendingFollow;
    ObserverList<>::Subscription m_serversSubscription;
    AppStore::Subscription m_storeSubscription;
};

} // namespace morvex
