/*
 * Starts an application inside the test process, sends it commands, and finds and answers its
 * windows, alerts and file panels the way a person would. Waiting is done by pumping the main loop
 * until a condition holds, so helpers return a failure value or record a test failure when
 * something does not come up in time. Lookups take just the first shown match. RunningApp has to
 * be waited on after construction, since its constructor only hands over the files, and its
 * destructor quits the application if the test did not.
 */
#include "tests/app/AppTestSupport.h"

#include "app/MorvexDocumentContext.h"
#include "document/CanvasModel.h"
#include "document/CanvasNodeAccessors.h"
#include "document/DocumentCoding.h"
#include "platform/AtomicFile.h"
#include "platform/ViewUpdatePriority.h"
#include "store/AppStore.h"
#include "tests/support/ui/Artifacts.h"
#include "tests/support/ui/MainLoopWait.h"
#include "workspace/client/WorkspaceHub.h"
#include "workspace/views/WorkspaceWebLinksSheet.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <gtkmm.h>
#include <unistd.h>

namespace morvex::test {

namespace {

// GApplication keeps one primary instance per ID on the session bus, so a repeated ID would pass
// the work to another test's application. The process ID separates parallel runs and the counter
// separates instances within one: the second in process 4321 gets "app.morvex.MorvexTest.p4321n2".
// The letters keep the last element from starting with a digit, which an application ID does not
// allow.
std::string uniqueApplicationID() {
    static int count = 0;
    return "app.morvex.MorvexTest.p" + std::to_string(getpid()) + "n" + std::to_string(++count);
}

} // namespace

// Returns before the session and the files are loaded, so tests call waitUntilReady() before
// looking at the tabs.
RunningApp::RunningApp(const std::vector<std::filesystem::path>& files, std::uint16_t mcpPort)
    : m_app(std::make_unique<MorvexApp>(
          MorvexAppOptions{.applicationID = uniqueApplicationID(), .mcpPort = mcpPort})) {
    auto& gtk = m_app->gtkApplication();
    // Activating or opening needs a registered application. Usually run() does this, but here the
    // tests turn the main loop themselves.
    gtk.register_application();
    if (files.empty()) {
        gtk.activate();
        return;
    }
    std::vector<Glib::RefPtr<Gio::File>> handed;
    for (const auto& file : files)
        handed.push_back(Gio::File::create_for_path(file.string()));
    // The files go over in a single call, in the order given, as when several are opened together
    // from a desktop.
    gtk.open(handed);
}

RunningApp::~RunningApp() {
    // Skipped when there is no delegate or the test has already quit, so a second quit is not
    // sent.
    if (m_app->delegate() && !delegate().isTerminating()) {
        EXPECT_TRUE(quit());
    }
    // What the application let go for its next turns goes before it does.
    for (int turn = 0; turn < 100 && g_main_context_iteration(nullptr, FALSE); ++turn) {
    }
    // Destroyed after the pending turns have run, so callbacks still queued find the application
    // alive. Those turns do not block, stop when nothing is ready, and are capped at 100 in case
    // work keeps queueing more.
    m_app.reset();
}

bool RunningApp::waitUntilReady() {
    // The order matters: with no tabs yet, waitUntilOpened() is satisfied at once, so the session
    // has to be ready first. If that wait fails, the second is not tried.
    return runMainLoopUntil([this] { return delegate().sessionReady(); }) && waitUntilOpened();
}

bool RunningApp::waitUntilOpened() {
    return runMainLoopUntil([this] {
        // Fetched anew on each turn, because tabs come and go while the loop runs.
        const auto& tabs = delegate().contexts();
        // A restored tab's file is read on a worker too, with no opening of the tab's own.
        return std::none_of(tabs.begin(), tabs.end(),
                            [](const auto& tab) { return tab->isOpening() || tab->model().isOpening(); });
    });
}

void RunningApp::command(const std::string& name, const Glib::VariantBase& parameter) {
    m_app->gtkApplication().activate_action(name, parameter);
    // Commands run on the next turn; this runs after that turn's work and the
    // view updates it scheduled, and before the frame that shows them.
    bool ran = false;
    // GLib runs lower numbers first, so one more than the view updates' priority puts this
    // callback just behind them. When command() returns, widgets can be checked, though work on
    // other threads or later turns may still be under way.
    Glib::signal_idle().connect_once([&] { ran = true; }, kViewUpdatePriority + 1);
    EXPECT_TRUE(runMainLoopUntil([&] { return ran; })) << name;
}

bool RunningApp::quit() {
    command("quit");
    // The command's own wait covers a turn or so, while quitting may take longer, hence the second
    // wait.
    return runMainLoopUntil([this] { return delegate().isTerminating(); });
}

// Writes a document with one web page per title and answers its path, so it can initialise a path
// directly. Items stand in a row: x is 80, 800, 1520 and so on, and a width of 640 leaves 80
// between them.
std::filesystem::path writeDocument(const std::filesystem::path& file, const std::string& title,
                                    const std::vector<std::string>& itemTitles) {
    MorvexDocument document;
    document.id = Uuid::random();
    document.title = title;
    document.pages = {CanvasPage::initial()};
    double x = 80;
    for (const auto& itemTitle : itemTitles) {
        document.items.push_back(
            CanvasNode::make(itemTitle, x, 80, 640, 420, WebPageContent{"https://example.com/" + itemTitle}));
        x += 720;
    }
    std::filesystem::create_directories(file.parent_path());
    auto bytes = encodeMorvexDocument(document, DocumentLayout::pretty);
    // A failed encoding or write fails the test without stopping it, and the path is answered all
    // the same.
    EXPECT_TRUE(bytes && writeFileAtomically(file, *bytes));
    return file;
}

// A file that cannot be read or decoded fails the test and yields an empty document, so the
// caller's comparisons still run and show what was missing.
MorvexDocument readDocument(const std::filesystem::path& file) {
    auto bytes = readFile(file);
    // The read error is wrapped as unexpected to give both branches the same type.
    auto document = bytes ? decodeMorvexDocument(*bytes) : std::unexpected(bytes.error());
    EXPECT_TRUE(document) << file;
    return document.value_or(MorvexDocument{});
}

std::vector<std::string> itemTitles(const std::vector<CanvasNode>& items) {
    std::vector<std::string> titles;
    for (const auto& item : items)
        titles.push_back(item.title);
    return titles;
}

// Alerts are found among the toplevel windows, so callers need no handle on whoever raised one.
// With several up, the first in GTK's list is answered.
Gtk::MessageDialog* visibleAlert() {
    for (auto* window : Gtk::Window::list_toplevels())
        if (auto* alert = dynamic_cast<Gtk::MessageDialog*>(window); alert && alert->get_visible())
            return alert;
    return nullptr;
}

// Null means that no alert came up in time, so callers check the result before using it.
Gtk::MessageDialog* waitForAlert() {
    Gtk::MessageDialog* alert = nullptr;
    (void)runMainLoopUntil([&] { return (alert = visibleAlert()) != nullptr; });
    return alert;
}

// Tries responses 0, 1, 2 and onward until one has no widget, so it suits alerts whose responses
// are numbered from 0 without gaps. The label must match exactly, including typographic quotes and
// ellipses.
bool answerAlert(Gtk::MessageDialog& alert, const std::string& button) {
    for (int response = 0; auto* widget = alert.get_widget_for_response(response); ++response) {
        auto* candidate = dynamic_cast<Gtk::Button*>(widget);
        if (candidate && std::string(candidate->get_label()) == button) {
            alert.response(response);
            return true;
        }
    }
    return false;
}

Gtk::Widget* findNamed(Gtk::Widget& root, const std::string& name) {
    return findShown<Gtk::Widget>(root, [&](Gtk::Widget& widget) { return widget.get_name().raw() == name; });
}

bool showsLabel(Gtk::Widget& root, const std::string& text) {
    return findShown<Gtk::Label>(root, [&](Gtk::Label& label) { return label.get_text().raw() == text; });
}

void scrollIntoView(Gtk::Widget& widget) {
    // Uses the nearest scroller around the widget. A widget without one is left where it is.
    auto* scroller = dynamic_cast<Gtk::ScrolledWindow*>(widget.get_ancestor(GTK_TYPE_SCROLLED_WINDOW));
    if (!scroller || !scroller->get_child()) return;
    double x = 0, top = 0;
    if (!widget.translate_coordinates(*scroller, 0, 0, x, top)) return;
    // The top is measured from the scroller's visible edge, so it is negative above the view. A
    // widget wholly in view is not moved.
    if (top >= 0 && top + widget.get_height() <= scroller->get_height()) return;
    auto adjustment = scroller->get_vadjustment();
    // Puts the widget's top a third of the way down. Scrolled to 200 in a view 600 high, a widget
    // at 900 gives 200 + 900 - 200 = 900; the content moves by 700 and the widget lands at 200.
    // The adjustment keeps the value within its range near either end.
    adjustment->set_value(adjustment->get_value() + top - scroller->get_height() / 3.0);
    // Laid out and drawn where it now is before anyone points at it: a paint
    // follows the layout, however long a busy machine takes to get there.
    (void)waitForPaint(GTK_WIDGET(scroller->gobj()));
}

// A button built with a child box has no label of its own, so the labels shown inside it count
// too.
Gtk::Button* findButton(Gtk::Widget& root, const std::string& label) {
    return findShown<Gtk::Button>(root, [&](Gtk::Button& button) {
        return button.get_label().raw() == label || showsLabel(button, label);
    });
}

Gtk::Entry* findEntry(Gtk::Widget& root) {
    return findShown<Gtk::Entry>(root);
}

Gtk::Window* findWindow(const std::string& title) {
    for (auto* window : Gtk::Window::list_toplevels())
        if (window->get_visible() && std::string(window->get_title()) == title) return window;
    return nullptr;
}

namespace {

// Without a desktop portal the native panel is GTK's own dialog in this process.
// A save panel is ready for a name once it shows its folder.
Gtk::FileChooserDialog* waitForFilePanel(bool showsFolder) {
    // Kept across turns: a panel may be visible some turns before it is mapped or knows its
    // folder.
    Gtk::FileChooserDialog* panel = nullptr;
    bool shown = runMainLoopUntil([&] {
        for (auto* window : Gtk::Window::list_toplevels())
            if (auto* candidate = dynamic_cast<Gtk::FileChooserDialog*>(window);
                candidate && candidate->get_visible())
                panel = candidate;
        return panel && panel->get_mapped() && (!showsFolder || panel->get_current_folder());
    });
    // A panel that appeared but did not become ready in time counts as none.
    return shown ? panel : nullptr;
}

} // namespace

// Answers the name the panel proposed, or nothing if no panel came up. Without a name the panel is
// cancelled, and the proposal is still answered.
std::optional<std::string> answerFilePanel(const std::optional<std::string>& name) {
    Gtk::FileChooserDialog* panel = waitForFilePanel(true);
    if (!panel) return std::nullopt;
    // Read before the new name replaces it.
    std::string proposed = panel->get_current_name();
    if (!name) {
        panel->response(Gtk::ResponseType::CANCEL);
        return proposed;
    }
    panel->set_current_name(*name);
    // The panel takes up the typed name over some turns. Accepting sooner could answer with the
    // old name.
    EXPECT_TRUE(runMainLoopUntil([&] {
        auto chosen = panel->get_file();
        return chosen && chosen->get_basename() == *name;
    })) << *name;
    // The panel may first check the chosen name on its own and answer once it has.
    panel->response(Gtk::ResponseType::ACCEPT);
    EXPECT_TRUE(runMainLoopUntil([&] { return !panel->get_visible(); })) << "the panel took no answer";
    return proposed;
}

// An open panel proposes no name, so it is not required to show its folder first. No file means
// cancel.
bool answerOpenPanel(const std::optional<std::filesystem::path>& file) {
    Gtk::FileChooserDialog* panel = waitForFilePanel(false);
    if (!panel) return false;
    EXPECT_EQ(panel->get_action(), Gtk::FileChooser::Action::OPEN);
    if (!file) {
        panel->response(Gtk::ResponseType::CANCEL);
    } else {
        panel->set_file(Gio::File::create_for_path(file->string()));
        // Selecting a file may finish after the panel has loaded its folder, so the choice is
        // confirmed before it is accepted.
        EXPECT_TRUE(runMainLoopUntil([&] {
            auto chosen = panel->get_file();
            return chosen && chosen->get_path() == file->string();
        })) << *file;
        panel->response(Gtk::ResponseType::ACCEPT);
    }
    return runMainLoopUntil([&] { return !panel->get_visible(); });
}

bool answerFolderPanel(const std::filesystem::path& folder) {
    Gtk::FileChooserDialog* panel = waitForFilePanel(false);
    if (!panel) return false;
    // Tells a folder panel from a file panel, which would accept the same calls.
    EXPECT_EQ(panel->get_action(), Gtk::FileChooser::Action::SELECT_FOLDER);
    panel->set_file(Gio::File::create_for_path(folder.string()));
    EXPECT_TRUE(runMainLoopUntil([&] {
        auto chosen = panel->get_file();
        return chosen && chosen->get_path() == folder.string();
    })) << folder;
    panel->response(Gtk::ResponseType::ACCEPT);
    return runMainLoopUntil([&] { return !panel->get_visible(); });
}

void joinWorkspace(const std::string& link, const std::string& name) {
    // The outer optional is empty if the callback never ran; the inner result holds the hub's own
    // answer. A failed ASSERT leaves this helper but not the calling test.
    auto joined = waitForCallback<Result<void>>(
        [&](auto done) { WorkspaceHub::shared().connect(link, name, std::move(done)); });
    ASSERT_TRUE(joined.has_value()) << "the hub never answered";
    ASSERT_TRUE(*joined) << joined->error().message;
}

// Walks from the settings window to the workspace's row, its menu and the links window, with a
// failure message of its own at each step to show where the path broke.
std::optional<OpenedWebLinks> openWebLinks(RunningApp& running, const std::string& origin) {
    OpenedWebLinks opened;
    running.command("settings");
    if (!runMainLoopUntil([&] { return (opened.settings = findWindow("Settings")) != nullptr; })) {
        ADD_FAILURE() << "the settings never came up";
        return std::nullopt;
    }
    Gtk::Widget* row = nullptr;
    if (!runMainLoopUntil(
            [&] { return (row = findNamed(*opened.settings, "workspace-row:" + origin)) != nullptr; })) {
        ADD_FAILURE() << "the settings list no workspace at " << origin;
        return std::nullopt;
    }
    auto* rowMenu = findNamed(*row, "workspace-row-menu");
    // The action is looked up from the menu widget through its ancestors, so it reaches the row
    // that was found and not another workspace's.
    if (!rowMenu || !rowMenu->activate_action("row.web-links")) {
        ADD_FAILURE() << "the workspace row offers no web links";
        return std::nullopt;
    }
    if (!runMainLoopUntil([&] { return (opened.window = findWindow("Manage web links")) != nullptr; })) {
        ADD_FAILURE() << "the web-links manager never came up";
        return std::nullopt;
    }
    opened.sheet = dynamic_cast<WorkspaceWebLinksSheet*>(opened.window->get_child());
    // The sheet is up before its links are read, so it is handed back once it is no longer busy.
    if (!opened.sheet || !runMainLoopUntil([&] { return !opened.sheet->isBusy(); })) {
        ADD_FAILURE() << "the web-links manager never read the links";
        return std::nullopt;
    }
    return opened;
}

void saveScreenshot(Gtk::Window& window, const std::string& fileName) {
    // Two painted frames: the first may still lay out what the last change moved.
    EXPECT_TRUE(runMainLoopUntil([&] { return window.get_mapped() && window.get_frame_clock(); }))
        << fileName;
    // Counted by a callback that refers to this local, so the connection is cut before the
    // function goes on.
    int frames = 0;
    auto clock = window.get_frame_clock();
    auto painted = clock->signal_paint().connect([&] { ++frames; });
    window.queue_draw();
    EXPECT_TRUE(runMainLoopUntil([&] {
        // A window with nothing to change may not paint again by itself, so the second frame is
        // asked for.
        if (frames == 1) window.queue_draw();
        return frames >= 2;
    })) << fileName;
    painted.disconnect();

    // The title bar and the content, each where the window draws it. A paintable
    // of the window itself would outlive it inside GTK.
    GtkSnapshot* snapshot = gtk_snapshot_new();
    // Stays empty until a part has been drawn, so an empty window is told apart from one of size
    // zero.
    std::optional<graphene_rect_t> bounds;
    for (Gtk::Widget* part : {window.get_titlebar(), window.get_child()}) {
        graphene_rect_t partBounds;
        if (!part || !gtk_widget_compute_bounds(part->gobj(), GTK_WIDGET(window.gobj()), &partBounds))
            continue;
        GdkPaintable* paintable = gtk_widget_paintable_new(part->gobj());
        gtk_snapshot_save(snapshot);
        // Each part draws from its own origin, so it is shifted to its place in the window. Save
        // and restore keep one part's shift from adding to the next.
        gtk_snapshot_translate(snapshot, &partBounds.origin);
        gdk_paintable_snapshot(paintable, GDK_SNAPSHOT(snapshot), partBounds.size.width,
                               partBounds.size.height);
        gtk_snapshot_restore(snapshot);
        g_object_unref(paintable);
        // Grows to cover the parts drawn: a title bar of 800 by 40 above content of 800 by 600
        // gives 800 by 640.
        if (bounds)
            graphene_rect_union(&*bounds, &partBounds, &*bounds);
        else
            bounds = partBounds;
    }
    // Frees the snapshot and answers its drawing as a node, or null if nothing was recorded.
    GskRenderNode* node = gtk_snapshot_free_to_node(snapshot);
    ASSERT_TRUE(node && bounds) << fileName << ": nothing was drawn";
    GskRenderer* renderer = gtk_native_get_renderer(GTK_NATIVE(window.gobj()));
    GdkTexture* texture = gsk_renderer_render_texture(renderer, node, &*bounds);
    gsk_render_node_unref(node);
    GBytes* png = gdk_texture_save_to_png_bytes(texture);
    g_object_unref(texture);
    gsize size = 0;
    const auto* data = static_cast<const std::uint8_t*>(g_bytes_get_data(png, &size));
    // The data belongs to the byte block, so it is copied into a vector before the block is
    // released below.
    auto path = saveArtifact(fileName, std::vector<std::uint8_t>(data, data + size));
    g_bytes_unref(png);
    EXPECT_FALSE(path.empty()) << fileName;
}

// Goes through the folder panel and the question that follows, then waits for the preview to
// connect and the catalog to have sections. Starting a project's preview can be slow, hence the
// limit of 120 seconds; a failure prints the catalog's message.
void connectThroughPanel(AppStore& store, const std::filesystem::path& project) {
    store.presentConnectPanel();
    ASSERT_TRUE(answerFolderPanel(project));
    Gtk::MessageDialog* question = waitForAlert();
    ASSERT_TRUE(question);
    ASSERT_TRUE(answerAlert(*question, "Run"));
    ASSERT_TRUE(runMainLoopUntil(
        [&] {
            return store.previewHealth() == PreviewHealth::connected && !store.catalog().sections.empty();
        },
        std::chrono::seconds(120)))
        << store.catalogMessage();
}

std::optional<Uuid> placeStory(AppStore& store, const std::string& storyID) {
    const auto& stories = store.catalog().storiesByID;
    EXPECT_TRUE(stories.contains(storyID)) << storyID;
    // The check above does not stop the test, and at() would throw for an unknown ID.
    if (!stories.contains(storyID)) return std::nullopt;
    store.addStory(stories.at(storyID));
    std::optional<Uuid> id;
    EXPECT_TRUE(runMainLoopUntil([&] {
        // The new item is recognised by having story content, so this expects a canvas without
        // stories; with several, the last one's ID is answered.
        for (const auto& item : store.model().items())
            if (storyContent(item)) id = item.id;
        return id.has_value();
    }));
    return id;
}

} // namespace morvex::test
