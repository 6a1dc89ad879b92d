/*
 * Draws the Home page: a sidebar of places beside a column with a title, a search field and the
 * workspace and local file lists. The current place, the loaded workspace files, the error, the
 * loading flag and the search text are the state, and refresh() rebuilds the rows from it.
 * Workspace files come from asynchronous hub requests, started when the page is mapped, the
 * selected workspace changes or the refresh button is pressed. Replies and delayed clicks hold a
 * weak reference to m_lifetime, so they do nothing once the view is gone. Opening and creating go
 * out through the callbacks in m_actions, which may be unset.
 */
#include "app/HomeView.h"

#include "document/RecentDocuments.h"
#include "inspector/SidebarTreeRow.h"
#include "inspector/SymbolImage.h"
#include "platform/ViewUpdatePriority.h"
#include "workspace/client/WorkspaceHub.h"

#include <gdkmm/display.h>
#include <gtkmm/cssprovider.h>
#include <gtkmm/dropdown.h>
#include <gtkmm/image.h>
#include <gtkmm/stringlist.h>
#include <gtkmm/stylecontext.h>

namespace morvex {

namespace {

// The page is dark whatever the desktop's appearance, so colours are given outright.
constexpr const char* kHomeCss = R"css(
.morvex-home { background-color: rgb(23, 23, 23); color: rgba(255, 255, 255, 0.88); }
.morvex-home .home-divider { background-color: rgba(255, 255, 255, 0.08); min-width: 1px; }
.morvex-home .home-title { font-size: 25px; font-weight: 600; }
.morvex-home .home-search {
    padding: 10px;
    border-radius: 7px;
    background-color: rgba(255, 255, 255, 0.04);
}
.morvex-home .home-search entry {
    background: none; border: none; box-shadow: none; outline: none; min-height: 0; padding: 0;
    color: rgba(255, 255, 255, 0.88);
}
.morvex-home .secondary { color: rgba(255, 255, 255, 0.55); }
.morvex-home .tertiary { color: rgba(255, 255, 255, 0.3); }
.morvex-home .section-title { font-size: 11px; font-weight: 600; }
.morvex-home .empty-text { font-size: 13px; }
.morvex-home .home-error { font-size: 12px; color: rgb(255, 159, 10); }
.morvex-home button.home-row {
    padding: 14px;
    border-radius: 8px;
    background-color: rgba(255, 255, 255, 0.035);
    border: none;
    box-shadow: none;
}
.morvex-home button.home-row:hover { background-color: rgba(255, 255, 255, 0.07); }
.morvex-home .row-title { font-size: 13px; font-weight: 500; }
.morvex-home .row-detail { font-size: 11px; }
.morvex-home .plain-button { background: none; border: none; box-shadow: none; }
)css";

void installHomeStyle() {
    // The style sheet belongs to the display, not to one view, so a second HomeView must not add
    // it again.
    static bool installed = false;
    if (installed) return;
    installed = true;
    auto provider = Gtk::CssProvider::create();
    provider->load_from_data(kHomeCss);
    Gtk::StyleContext::add_provider_for_display(Gdk::Display::get_default(), provider,
                                                GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
}

// The label is managed: the container it is appended to owns it. Wrapping is on by default, and
// callers that want a single line turn it off.
Gtk::Label& makeText(const std::string& text, std::initializer_list<const char*> classes) {
    auto* label = Gtk::make_managed<Gtk::Label>(text);
    label->set_xalign(0);
    label->set_wrap(true);
    for (const char* name : classes)
        label->add_css_class(name);
    return *label;
}

// Rows are rebuilt by what their click starts, so the click's work runs
// once the click's own signal has finished.
void afterClick(std::weak_ptr<HomeView*> lifetime, std::function<void()> action) {
    Glib::signal_idle().connect_once(
        [lifetime = std::move(lifetime), action = std::move(action)] {
            // The check is made when the idle turn runs, not at the click, because the view can be
            // destroyed in between and the actions capture a bare `this`.
            if (!lifetime.expired()) action();
        },
        kViewUpdatePriority);
}

void removeChildren(Gtk::Box& box) {
    // Removal changes the child list, so the first child is asked for anew each time. A managed
    // child loses its owner here, so pointers to rows must not be kept across a refresh.
    while (Gtk::Widget* child = box.get_first_child())
        box.remove(*child);
}

} // namespace

HomeView::HomeView() : HomeView(RecentDocuments::shared(), WorkspaceHub::shared()) {}

// m_lifetime holds the view's address, and its strong reference ends with the view, which is how
// weak copies notice. The widgets are built before the subscriptions and the first refresh(),
// which writes to them.
HomeView::HomeView(RecentDocuments& recents, WorkspaceHub& hub)
    : Gtk::Box(Gtk::Orientation::HORIZONTAL, 0), m_recents(recents), m_hub(hub),
      m_lifetime(std::make_shared<HomeView*>(this)) {
    installHomeStyle();
    add_css_class("morvex-home");
    set_hexpand(true);
    set_vexpand(true);
    // The order of the appends is the order on screen: sidebar, divider, main column.
    buildSidebar();
    m_divider.add_css_class("home-divider");
    append(m_divider);
    buildMainColumn();

    // A change in the recent files or the connections only needs a redraw, while another selected
    // workspace needs its own file list and so goes through loadWorkspace().
    m_recentsSubscription = m_recents.observe([this] { refresh(); });
    m_selectionSubscription = m_hub.selectedIDChanged.add([this] { loadWorkspace(); });
    m_connectionsSubscription = m_hub.connectionsChanged.add([this] { refresh(); });
    // Each time the page comes on screen its workspace list is read afresh.
    signal_map().connect([this] { loadWorkspace(); });
    // Fills the page from what is already known; the first request waits until the page is mapped.
    refresh();
}

HomeView::~HomeView() = default;

void HomeView::buildSidebar() {
    m_sidebar.set_size_request(285, -1);
    m_sidebar.set_hexpand(false);
    m_sidebar.setHeader(m_sidebarHeader);
    m_locationRows.set_margin(14);
    for (const auto& info : kHomeLocations) {
        auto* label = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 8);
        label->append(*makeSymbolImage(info.symbol, 13));
        label->append(*Gtk::make_managed<Gtk::Label>(std::string(info.title)));
        label->set_margin_start(8);
        label->set_margin_end(8);
        auto* row = Gtk::make_managed<Gtk::Button>();
        row->set_has_frame(false);
        row->set_hexpand(true);
        row->set_child(*label);
        row->set_name(std::string("home-location:") + std::string(info.title));
        // The location is captured by value, so the handler does not depend on the loop's
        // variable.
        row->signal_clicked().connect([this, location = info.location] { setLocation(location); });
        // Buttons are stored in the order of kHomeLocations, and refreshSidebar() pairs the two by
        // index.
        m_locationButtons.push_back(row);
        m_locationRows.append(*row);
    }
    // Cloud files have no place of their own here: the cloud sheet signs in
    // and lists them, and what it opens comes up in a tab.
    auto* cloudLabel = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 8);
    cloudLabel->append(*makeSymbolImage("cloud", 13));
    cloudLabel->append(*Gtk::make_managed<Gtk::Label>("Cloud files…"));
    cloudLabel->set_margin_start(8);
    cloudLabel->set_margin_end(8);
    auto* cloud = Gtk::make_managed<Gtk::Button>();
    cloud->set_has_frame(false);
    cloud->set_hexpand(true);
    cloud->set_child(*cloudLabel);
    cloud->set_margin_top(12);
    // This button is styled once as unselected and stays out of m_locationButtons, since it starts
    // an action and is not a place that can be current.
    applySidebarTreeRow(*cloud, false, false);
    cloud->signal_clicked().connect([this] {
        // The callback is looked up at the click, so it can be set or replaced after the view is
        // built.
        if (m_actions.openCloud) m_actions.openCloud();
    });
    m_locationRows.append(*cloud);
    m_sidebar.setContent(m_locationRows, true, "home-locations");
    append(m_sidebar);
}

void HomeView::buildMainColumn() {
    m_main.set_margin(40);
    m_main.set_hexpand(true);
    m_main.set_vexpand(true);
    m_main.set_halign(Gtk::Align::FILL);
    m_main.set_valign(Gtk::Align::FILL);

    auto* header = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 8);
    m_title.add_css_class("home-title");
    m_title.set_xalign(0);
    m_title.set_hexpand(true);
    header->append(m_title);
    auto* open = Gtk::make_managed<Gtk::Button>("Open…");
    open->signal_clicked().connect([this] {
        if (m_actions.openPanel) m_actions.openPanel();
    });
    header->append(*open);
    auto* newCanvasLabel = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 6);
    newCanvasLabel->append(*makeSymbolImage("plus", 13));
    newCanvasLabel->append(*Gtk::make_managed<Gtk::Label>("New canvas"));
    auto* newCanvas = Gtk::make_managed<Gtk::Button>();
    newCanvas->set_child(*newCanvasLabel);
    newCanvas->signal_clicked().connect([this] {
        if (m_actions.newCanvas) m_actions.newCanvas();
    });
    header->append(*newCanvas);
    m_main.append(*header);

    auto* search = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 8);
    search->add_css_class("home-search");
    auto* glass = makeSymbolImage("magnifyingglass", 13);
    glass->add_css_class("secondary");
    search->append(*glass);
    m_search.set_placeholder_text("Search files");
    m_search.set_has_frame(false);
    m_search.set_hexpand(true);
    // Typing filters the files already loaded and sends no request. The field lies outside
    // m_sections, so it survives the rebuild and keeps its focus and cursor.
    m_search.signal_changed().connect([this] { refresh(); });
    search->append(m_search);
    search->append(m_spinner);
    m_refresh.set_child(*makeSymbolImage("arrow.clockwise", 13));
    m_refresh.set_tooltip_text("Refresh");
    m_refresh.set_has_frame(false);
    m_refresh.add_css_class("plain-button");
    m_refresh.signal_clicked().connect([this] {
        // The local place has no workspace list to reload; refresh() hides the button there as
        // well.
        if (showsWorkspaceSection(m_location)) loadWorkspace();
    });
    search->append(m_refresh);
    m_main.append(*search);

    // There is no sideways scrolling, so long titles and paths are shortened in fileRow().
    m_scroller.set_policy(Gtk::PolicyType::NEVER, Gtk::PolicyType::AUTOMATIC);
    m_scroller.set_overlay_scrolling(false);
    m_scroller.set_vexpand(true);
    m_sections.set_valign(Gtk::Align::START);
    m_scroller.set_child(m_sections);
    m_main.append(m_scroller);

    m_column.setChild(m_main);
    append(m_column);
}

void HomeView::setLocation(HomeLocation location) {
    // Choosing the current place again would only rebuild the same rows. A real change sends no
    // request either: the workspace files stay loaded while the local place is shown.
    if (m_location == location) return;
    m_location = location;
    refresh();
}

// Redraws even when the flag keeps its value, so callers store new files or an error first and
// call this last to bring them on screen.
void HomeView::setLoading(bool loading) {
    m_workspaceLoading = loading;
    refresh();
}

// Throws away the rows of both sections and builds them again from the current state. A click
// handler on such a row must not get here directly, as it would remove the widget whose signal is
// still running; afterClick() puts the work off.
void HomeView::refresh() {
    refreshSidebar();
    m_title.set_text(std::string(homeLocationInfo(m_location).title));
    m_spinner.set_visible(m_workspaceLoading);
    m_spinner.set_spinning(m_workspaceLoading);
    m_refresh.set_visible(showsWorkspaceSection(m_location));
    m_refresh.set_sensitive(!m_workspaceLoading);

    removeChildren(m_sections);
    // Null when no workspace is selected; the section then bears the plain title "Workspace".
    const auto* selected = m_hub.selected();
    if (showsWorkspaceSection(m_location))
        fillWorkspaceSection(fileSection(selected ? selected->name : "Workspace"));
    if (showsLocalSection(m_location)) fillLocalSection(fileSection("Local"));
}

void HomeView::refreshSidebar() {
    for (std::size_t index = 0; index < m_locationButtons.size(); ++index) {
        bool isSelected = kHomeLocations[index].location == m_location;
        applySidebarTreeRow(*m_locationButtons[index], isSelected, false);
        // Tells assistive technology which place is selected, which the row's styling alone would
        // not. The final -1 ends the argument list.
        gtk_accessible_update_state(GTK_ACCESSIBLE(m_locationButtons[index]->gobj()),
                                    GTK_ACCESSIBLE_STATE_SELECTED, isSelected ? TRUE : FALSE, -1);
    }
}

// The section is attached before it is filled; the returned box belongs to m_sections and is good
// until the next refresh().
Gtk::Box& HomeView::fileSection(const std::string& title) {
    auto* section = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 8);
    section->set_hexpand(true);
    section->append(makeText(title, {"section-title", "secondary"}));
    m_sections.append(*section);
    return *section;
}

// Returns the button, already attached to `into`, so that the caller can still change it, for
// instance disable it during a load.
Gtk::Button& HomeView::fileRow(Gtk::Box& into, const std::string& title, const std::string& detail,
                               std::string_view symbol, std::function<void()> action) {
    auto* label = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 14);
    auto* icon = makeSymbolImage(symbol, 19);
    icon->add_css_class("secondary");
    icon->set_size_request(30, -1);
    label->append(*icon);
    auto* texts = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 4);
    texts->set_hexpand(true);
    texts->set_valign(Gtk::Align::CENTER);
    auto& titleLabel = makeText(title, {"row-title"});
    titleLabel.set_wrap(false);
    titleLabel.set_ellipsize(Pango::EllipsizeMode::END);
    texts->append(titleLabel);
    auto& detailLabel = makeText(detail, {"row-detail", "secondary"});
    detailLabel.set_wrap(false);
    // Shortening in the middle keeps both ends of a folder path readable, whereas a title keeps
    // its beginning.
    detailLabel.set_ellipsize(Pango::EllipsizeMode::MIDDLE);
    texts->append(detailLabel);
    label->append(*texts);
    auto* arrow = makeSymbolImage("arrow.up.right", 11);
    arrow->add_css_class("tertiary");
    label->append(*arrow);

    auto* row = Gtk::make_managed<Gtk::Button>();
    row->add_css_class("home-row");
    row->set_has_frame(false);
    row->set_hexpand(true);
    row->set_child(*label);
    // Gives the full title when the label had to be shortened.
    row->set_tooltip_text(title);
    // afterClick() receives its own copy of the action, because the action may rebuild the list
    // and destroy this row with the handler that held the original.
    row->signal_clicked().connect(
        [lifetime = std::weak_ptr(m_lifetime), action = std::move(action)] { afterClick(lifetime, action); });
    into.append(*row);
    return *row;
}

void HomeView::fillWorkspaceSection(Gtk::Box& content) {
    const auto& connections = m_hub.connections();
    // Without a connection there is nothing to pick or list, so the hint and the settings button
    // make up the whole section.
    if (connections.empty()) {
        content.append(makeText("Join your team’s workspace or create your own in Settings.",
                                {"empty-text", "secondary"}));
        auto* settings = Gtk::make_managed<Gtk::Button>("Workspace settings…");
        settings->set_has_frame(false);
        settings->add_css_class("plain-button");
        settings->set_halign(Gtk::Align::START);
        settings->signal_clicked().connect([this] {
            afterClick(m_lifetime, [this] {
                if (m_actions.openSettings) m_actions.openSettings();
            });
        });
        content.append(*settings);
        return;
    }
    // A single connection leaves nothing to choose, so the picker appears from two on.
    if (connections.size() >= 2) {
        std::vector<Glib::ustring> names;
        std::optional<unsigned> chosen;
        for (std::size_t index = 0; index < connections.size(); ++index) {
            names.push_back(connections[index].name);
            if (m_hub.selectedID() == connections[index].origin) chosen = unsigned(index);
        }
        auto* picker = Gtk::make_managed<Gtk::DropDown>(Gtk::StringList::create(names));
        picker->set_halign(Gtk::Align::START);
        // When no connection matches the selected one, the picker shows no choice instead of
        // falling to the first entry.
        picker->set_selected(chosen.value_or(GTK_INVALID_LIST_POSITION));
        picker->set_sensitive(!m_workspaceLoading);
        gtk_accessible_update_property(GTK_ACCESSIBLE(picker->gobj()), GTK_ACCESSIBLE_PROPERTY_LABEL,
                                       "Workspace", -1);
        // Connected after set_selected(), so putting the current workspace into a fresh picker
        // does not count as a change by the user.
        picker->property_selected().signal_changed().connect([this, picker] {
            auto index = picker->get_selected();
            const auto& connections = m_hub.connections();
            // Also covers "no choice": GTK_INVALID_LIST_POSITION is the largest unsigned value and
            // so lies beyond the end of the list.
            if (index >= connections.size()) return;
            // Copied as a string, since the connections may have changed by the time the delayed
            // action runs.
            std::string origin = connections[index].origin;
            // Changing the selection reloads and rebuilds the picker itself.
            afterClick(m_lifetime, [this, origin] {
                if (m_hub.selectedID() != origin) m_hub.setSelectedID(origin);
            });
        });
        content.append(*picker);
    }
    const auto* selected = m_hub.selected();
    const std::string detail = selected ? selected->name : "Workspace";
    // Titles are copied in the order of m_workspaceFiles, so a position in `matching` is valid in
    // both lists.
    std::vector<std::string> titles;
    for (const auto& file : m_workspaceFiles)
        titles.push_back(file.title);
    const auto matching = homeMatchingTitles(titles, m_search.get_text().raw());
    for (std::size_t index : matching) {
        // The file is captured by value: a reload clears m_workspaceFiles while a click may still
        // be waiting for its idle turn.
        auto& row = fileRow(content, m_workspaceFiles[index].title, detail, "cloud",
                            [this, file = m_workspaceFiles[index]] { openWorkspaceFile(file); });
        // Rows are disabled while a list or a document loads, so a second click cannot start
        // another open meanwhile.
        row.set_sensitive(!m_workspaceLoading);
    }
    if (auto empty = homeWorkspaceEmptyText(!matching.empty(), m_workspaceLoading,
                                            m_workspaceError.has_value(), m_search.get_text().raw()))
        content.append(makeText(*empty, {"empty-text", "secondary"}));
    // Stands below the rows and does not replace them: after a failed open the list stays, with
    // the message under it.
    if (m_workspaceError) {
        auto& error = makeText(*m_workspaceError, {"home-error"});
        // Lets the user mark and copy the message.
        error.set_selectable(true);
        content.append(error);
    }
}

void HomeView::fillLocalSection(Gtk::Box& content) {
    const auto rows = homeLocalRows(m_recents.urls(), m_search.get_text().raw());
    for (const auto& row : rows)
        fileRow(content, row.title, row.detail, "doc", [this, url = row.url] {
            if (m_actions.openFile) m_actions.openFile(url);
        });
    if (auto empty = homeLocalEmptyText(!rows.empty(), m_search.get_text().raw()))
        content.append(makeText(*empty, {"empty-text", "secondary"}));
}

// Files and error are cleared before the request, so the list of the previous workspace does not
// stay under the new one's name.
void HomeView::loadWorkspace() {
    m_workspaceFiles.clear();
    m_workspaceError.reset();
    const auto* selected = m_hub.selected();
    // Nothing to ask for; setLoading(false) still redraws the emptied section.
    if (!selected) return setLoading(false);
    const std::string origin = selected->origin;
    // Set before the request goes out, so that the reply's setLoading(false) comes after it even
    // if the reply should arrive within the call.
    setLoading(true);
    m_hub.request<std::vector<WorkspaceFile>>(
        origin, "documents", "GET", std::nullopt, true, {},
        [lifetime = std::weak_ptr(m_lifetime), origin](Result<std::vector<WorkspaceFile>> files) {
            auto alive = lifetime.lock();
            if (!alive) return;
            // The shared pointer holds a pointer to the view, hence two dereferences.
            HomeView& self = **alive;
            // A reply for a workspace no longer selected is dropped, failure included.
            if (homeReplyIsCurrent(self.m_hub.selectedID(), origin)) {
                if (files)
                    self.m_workspaceFiles = std::move(*files);
                else
                    self.m_workspaceError = files.error().message;
            }
            self.setLoading(false);
        });
}

// Works in two steps: fetch the document's envelope from the hub, then pass it to the
// openWorkspaceDocument callback. The loading state spans both, and the file list stays as it is.
void HomeView::openWorkspaceFile(const WorkspaceFile& file) {
    const auto* selected = m_hub.selected();
    if (!selected) return;
    const std::string origin = selected->origin;
    setLoading(true);
    // The common end of the open: a failed fetch, an unset callback and the receiver's own outcome
    // come through here. Whoever gets `finished` must call it, or the rows stay disabled and the
    // spinner keeps turning.
    auto finished = [lifetime = std::weak_ptr(m_lifetime)](Result<void> opened) {
        auto alive = lifetime.lock();
        if (!alive) return;
        if (!opened) (*alive)->m_workspaceError = opened.error().message;
        (*alive)->setLoading(false);
    };
    m_hub.request<WorkspaceEnvelope>(origin, "documents/" + file.id.toString(), "GET", std::nullopt, true, {},
                                     [lifetime = std::weak_ptr(m_lifetime), origin, id = file.id,
                                      finished](Result<WorkspaceEnvelope> envelope) mutable {
                                         auto alive = lifetime.lock();
                                         if (!alive) return;
                                         // The fetch error is rewrapped, as `finished` takes a
                                         // result without a value.
                                         if (!envelope) return finished(std::unexpected(envelope.error()));
                                         auto& open = (*alive)->m_actions.openWorkspaceDocument;
                                         // An empty result counts as success: loading ends and no
                                         // message is set.
                                         if (!open) return finished({});
                                         // The origin is the one the document was requested from,
                                         // not the workspace selected by now, so the receiver can
                                         // tie the id to the right workspace.
                                         open(*envelope, id, origin, finished);
                                     });
}

} // namespace morvex
