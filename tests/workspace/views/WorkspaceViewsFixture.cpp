/*
 * Finds and clicks widgets, reads the clipboard, takes screenshots and builds the surroundings of
 * a view test. SetUp makes the home, defaults, model and window but no hub, so a test calls
 * startHub() before it makes a view and then show() to get it mapped. Waiting is done by running
 * the main loop, which also runs the work posted to m_queue. TearDown goes the other way: views
 * first, then the window, then the controller, and last the model and the hub that the controller
 * was created over.
 */
#include "tests/workspace/views/WorkspaceViewsFixture.h"

#include "tests/support/ui/Artifacts.h"
#include "tests/support/ui/MainLoopWait.h"
#include "tests/support/ui/WebViewWindow.h"

#include <gdkmm/clipboard.h>
#include <gdkmm/display.h>
#include <gtk/gtk.h>

namespace morvex::test {

Gtk::Button* findButton(Gtk::Widget& root, const std::string& title) {
    return findWidget<Gtk::Button>(root,
                                   [&](Gtk::Button& button) { return button.get_label().raw() == title; });
}

Gtk::Label* findLabel(Gtk::Widget& root, const std::string& text) {
    return findWidget<Gtk::Label>(root, [&](Gtk::Label& label) { return label.get_text().raw() == text; });
}

// GTK reports the type name for a widget that was given no name, so look only for names a view
// sets itself.
Gtk::Widget* findNamed(Gtk::Widget& root, const std::string& name) {
    return findWidget<Gtk::Widget>(root,
                                   [&](Gtk::Widget& widget) { return widget.get_name().raw() == name; });
}

// The handlers have run by the time this returns. The signal is sent even to an insensitive
// button, so a test must check get_sensitive() itself. The widget must be of a type that has a
// "clicked" signal. A null button fails the test but ends only this function, not the caller.
void click(Gtk::Widget* button) {
    ASSERT_NE(button, nullptr);
    g_signal_emit_by_name(button->gobj(), "clicked");
}

bool isShown(const Gtk::Widget* widget) {
    if (!widget) return false;
    // get_visible() knows only the widget's own flag, hence the walk upwards. A view in a window
    // that was not presented yet is not shown.
    for (; widget; widget = widget->get_parent())
        if (!widget->get_visible()) return false;
    return true;
}

std::optional<std::string> clipboardText() {
    auto* display = gdk_display_get_default();
    if (!display) return std::nullopt;
    // GDK gives a provider only while this process owns the clipboard, so the text can be read at
    // once without an asynchronous request.
    auto* provider = gdk_clipboard_get_content(gdk_display_get_clipboard(display));
    if (!provider) return std::nullopt;
    GValue value = G_VALUE_INIT;
    g_value_init(&value, G_TYPE_STRING);
    std::optional<std::string> text;
    // The string belongs to the GValue and is copied before the unset. A null string must be ruled
    // out, since std::string cannot be assigned from it.
    if (gdk_content_provider_get_value(provider, &value, nullptr) && g_value_get_string(&value))
        text = g_value_get_string(&value);
    g_value_unset(&value);
    return text;
}

void saveScreenshot(Gtk::Widget& widget, const std::string& fileName) {
    // Let the frame clock lay out and paint what the test just changed.
    int frames = 0;
    // The callback counts in a local variable, so it has to be removed before any return below.
    auto tick = widget.add_tick_callback([&](const Glib::RefPtr<Gdk::FrameClock>&) {
        ++frames;
        return true;
    });
    bool painted = runMainLoopUntil([&] { return frames >= 3; });
    widget.remove_tick_callback(tick);
    auto* native = gtk_widget_get_native(widget.gobj());
    // A screenshot is only an extra: when nothing can be drawn the function returns without
    // failing the test.
    if (!painted || !native) return;
    // The whole surface the widget is drawn on: its window, or its popover.
    auto* surfaceWidget = GTK_WIDGET(native);
    int width = gtk_widget_get_width(surfaceWidget);
    int height = gtk_widget_get_height(surfaceWidget);
    if (width <= 0 || height <= 0) return;
    GdkPaintable* paintable = gtk_widget_paintable_new(surfaceWidget);
    GtkSnapshot* snapshot = gtk_snapshot_new();
    gdk_paintable_snapshot(paintable, snapshot, width, height);
    // This call also frees the snapshot, so only the node is released later. The node is null when
    // nothing was drawn.
    GskRenderNode* node = gtk_snapshot_free_to_node(snapshot);
    if (node) {
        graphene_rect_t bounds =
            GRAPHENE_RECT_INIT(0, 0, static_cast<float>(width), static_cast<float>(height));
        // The bounds make the image as large as the whole surface, even where the drawn content
        // covers less.
        GdkTexture* texture = gsk_renderer_render_texture(gtk_native_get_renderer(native), node, &bounds);
        if (texture) {
            GBytes* png = gdk_texture_save_to_png_bytes(texture);
            gsize size = 0;
            // The bytes belong to `png`, so they are copied into the vector before it is released.
            auto* data = static_cast<const std::uint8_t*>(g_bytes_get_data(png, &size));
            (void)saveArtifact(fileName, std::vector<std::uint8_t>(data, data + size));
            g_bytes_unref(png);
            g_object_unref(texture);
        }
        gsk_render_node_unref(node);
    }
    g_object_unref(paintable);
}

void WorkspaceViewsTest::SetUp() {
    // After a fatal failure here the test body is skipped but TearDown still runs, which is why
    // dropViews() allows for a missing window.
    ASSERT_TRUE(initGtk()) << "no display: UI tests run under xvfb-run";
    m_home = std::make_unique<TempHome>();
    m_defaults = std::make_unique<Defaults>(m_home->root() / "defaults.json");
    m_model = std::make_unique<CanvasModel>(m_queue);
    m_window = std::make_unique<Gtk::Window>();
    m_window->set_title("Morvex workspace views");
}

void WorkspaceViewsTest::dropViews() {
    // The window lets go of its child first, so it holds no view that is being destroyed.
    if (m_window) m_window->unset_child();
    m_views.clear();
}

void WorkspaceViewsTest::TearDown() {
    dropViews();
    m_window.reset();
    // The controller works on the model and the hub by reference, so it must go before both.
    m_controller.reset();
    m_model.reset();
    m_hub.reset();
}

void WorkspaceViewsTest::startHub(std::vector<WorkspaceConnectionProfile> profiles) {
    WorkspaceHub::Options options;
    options.tokenProvider = [](const std::string&) -> Result<std::string> {
        return std::string("member-token");
    };
    // Copied and not moved, because the list is read again below for the first selection.
    options.profiles = profiles;
    m_hub = std::make_unique<WorkspaceHub>(m_queue, *m_defaults, m_secrets, nullptr, std::move(options));
    // An empty list has no front(), and then no workspace is selected.
    if (!profiles.empty()) m_hub->setSelectedID(profiles.front().origin);
    m_controller = WorkspaceDocumentController::create(m_queue, *m_model, {}, *m_hub);
    // The controller checks its session on a later turn; let it find no
    // workspace canvas yet, so no test starts a live session by accident.
    bool settled = false;
    m_queue.post([&] { settled = true; });
    ASSERT_TRUE(runMainLoopUntil([&] { return settled; }));
}

std::string WorkspaceViewsTest::origin(const std::string& host) const {
    return "http://" + host + ":" + std::to_string(m_server.port());
}

WorkspaceConnectionProfile WorkspaceViewsTest::profile(const std::string& name, const std::string& role,
                                                       const std::string& host) const {
    return WorkspaceConnectionProfile{origin(host), name, WorkspaceMember{Uuid::random(), "Ann", role}};
}

bool WorkspaceViewsTest::show(Gtk::Widget& view) {
    m_window->set_child(view);
    m_window->present();
    // A mapped view may not have been given a size yet, so the width is waited for too. False
    // means that the wait ran out.
    return runMainLoopUntil([&] { return view.get_mapped() && view.get_width() > 0; });
}

std::vector<LoopbackHttpServer::Request> WorkspaceViewsTest::requests(const std::string& method,
                                                                      const std::string& path) const {
    std::vector<LoopbackHttpServer::Request> found;
    for (const auto& request : m_server.requests())
        if (request.method == method && request.path == path) found.push_back(request);
    return found;
}

} // namespace morvex::test
