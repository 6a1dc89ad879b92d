#include "tests/share/ShareViewsFixture.h"

#include "tests/support/ui/Artifacts.h"
#include "tests/support/ui/MainLoopWait.h"
#include "tests/support/ui/WebViewWindow.h"

#include <fstream>
#include <gtk/gtk.h>
#include <nlohmann/json.hpp>
#include <sstream>

namespace morvex::test {

Gtk::Button* findButton(Gtk::Widget& root, const std::string& title) {
    return findWidget<Gtk::Button>(root, [&](Gtk::Button& button) {
        return button.get_label().raw() == title || button.get_name().raw() == title;
    });
}

Gtk::Label* findLabel(Gtk::Widget& root, const std::string& text) {
    return findWidget<Gtk::Label>(root, [&](Gtk::Label& label) { return label.get_text().raw() == text; });
}

void click(Gtk::Widget* button) {
    ASSERT_NE(button, nullptr);
    g_signal_emit_by_name(button->gobj(), "clicked");
}

std::optional<std::string> clipboardText() {
    auto* display = gdk_display_get_default();
    if (!display) return std::nullopt;
    auto* provider = gdk_clipboard_get_content(gdk_display_get_clipboard(display));
    if (!provider) return std::nullopt;
    GValue value = G_VALUE_INIT;
    g_value_init(&value, G_TYPE_STRING);
    std::optional<std::string> text;
    if (gdk_content_provider_get_value(provider, &value, nullptr) && g_value_get_string(&value))
        text = g_value_get_string(&value);
    g_value_unset(&value);
    return text;
}

void saveScreenshot(Gtk::Widget& widget, const std::string& fileName) {
    // Two painted frames: the first may still lay out what the last change moved.
    auto* native = gtk_widget_get_native(widget.gobj());
    ASSERT_TRUE(native) << fileName;
    auto* clock = gtk_widget_get_frame_clock(GTK_WIDGET(native));
    ASSERT_TRUE(runMainLoopUntil([&] { return widget.get_mapped() && widget.get_width() > 0; })) << fileName;
    int frames = 0;
    auto handler =
        g_signal_connect_swapped(clock, "after-paint", G_CALLBACK(+[](int* count) { ++*count; }), &frames);
    gtk_widget_queue_draw(GTK_WIDGET(native));
    EXPECT_TRUE(runMainLoopUntil([&] {
        if (frames == 1) gtk_widget_queue_draw(GTK_WIDGET(native));
        return frames >= 2;
    })) << fileName;
    g_signal_handler_disconnect(clock, handler);

    int width = widget.get_width();
    int height = widget.get_height();
    GdkPaintable* paintable = gtk_widget_paintable_new(widget.gobj());
    GtkSnapshot* snapshot = gtk_snapshot_new();
    gdk_paintable_snapshot(paintable, snapshot, width, height);
    GskRenderNode* node = gtk_snapshot_free_to_node(snapshot);
    ASSERT_TRUE(node) << fileName << ": nothing was drawn";
    graphene_rect_t bounds = GRAPHENE_RECT_INIT(0, 0, static_cast<float>(width), static_cast<float>(height));
    GdkTexture* texture = gsk_renderer_render_texture(gtk_native_get_renderer(native), node, &bounds);
    gsk_render_node_unref(node);
    g_object_unref(paintable);
    ASSERT_TRUE(texture) << fileName;
    GBytes* png = gdk_texture_save_to_png_bytes(texture);
    g_object_unref(texture);
    gsize size = 0;
    auto* data = static_cast<const std::uint8_t*>(g_bytes_get_data(png, &size));
    auto path = saveArtifact(fileName, std::vector<std::uint8_t>(data, data + size));
    g_bytes_unref(png);
    EXPECT_FALSE(path.empty()) << fileName;
}

void ShareViewsTest::SetUp() {
    ASSERT_TRUE(initGtk()) << "no display: UI tests run under xvfb-run";
    m_home = std::make_unique<TempHome>();
    m_defaults = std::make_unique<Defaults>(m_home->root() / "defaults.json");
    WorkspaceHub::Options options;
    options.tokenProvider = [](const std::string&) -> Result<std::string> { return std::string("token"); };
    options.profiles = std::vector<WorkspaceConnectionProfile>{
        {origin(), "Design team", WorkspaceMember{Uuid::random(), "Ann", "owner"}}};
    m_hub = std::make_unique<WorkspaceHub>(m_queue, *m_defaults, m_secrets, nullptr, std::move(options));
    m_hub->setSelectedID(origin());
    m_model = std::make_unique<CanvasModel>(m_queue);
    m_workspaceService = WorkspaceService::create({.queue = m_queue});
    m_store = AppStore::create(AppStoreServices{
        .model = *m_model,
        .canvasView = m_canvasView,
        .queue = m_queue,
        .workspaceService = m_workspaceService,
        .agentConversation = {},
        .makeWorkspaceDocuments = {},
        .chooseHTMLExportLocation =
            [this](const std::string& name, std::function<void(std::optional<std::filesystem::path>)> done) {
                m_exportPanelNames.push_back(name);
                done(m_exportPlace);
            },
    });
    m_controller = WorkspaceDocumentController::create(m_queue, *m_model, {}, *m_hub);
    m_window = std::make_unique<Gtk::Window>();
    m_window->set_title("Morvex share views");
    m_window->set_default_size(720, 420);
}

void ShareViewsTest::TearDown() {
    if (m_window) {
        m_window->unset_child();
        m_window->hide();
    }
    m_window.reset();
    m_controller.reset();
    m_store.reset();
    m_model.reset();
    m_hub.reset();
}

ShareServices ShareViewsTest::services() {
    return ShareServices{
        .queue = m_queue,
        .hub = *m_hub,
        .workspace = m_controller,
        .cloud = nullptr,
        .saveAs =
            [this](bool copy, bool inRepository, std::function<void(bool)> done) {
                m_saveAsCalls.push_back({copy, inRepository});
                if (done) done(false);
            },
        .exportPNG =
            [this](std::vector<CanvasNode> nodes,
                   std::function<void(Result<std::vector<std::uint8_t>>)> done) {
                m_renders.push_back({std::move(nodes), std::move(done)});
            },
        .choosePNGLocation =
            [this](const std::string& name, std::function<void(std::optional<std::filesystem::path>)> done) {
                m_exportPanelNames.push_back(name);
                done(m_exportPlace);
            },
        .pausedHTML = {},
        .webCapture = nullptr,
    };
}

bool ShareViewsTest::show(Gtk::Widget& view) {
    m_window->set_child(view);
    m_window->present();
    return runMainLoopUntil([&] { return view.get_mapped() && view.get_width() > 0; });
}

std::filesystem::path ShareViewsTest::saveToFile(const std::string& name) {
    auto file = m_home->root() / (name + ".morvex");
    auto saved = m_model->save(file);
    EXPECT_TRUE(saved.has_value()) << (saved ? "" : saved.error().message);
    return saved.value_or(file);
}

void ShareViewsTest::retitleOnDisk(const std::filesystem::path& file, const std::string& title) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    auto document = nlohmann::json::parse(bytes.str());
    document["title"] = title;
    writeOnDisk(file, document.dump(2));
}

void ShareViewsTest::writeOnDisk(const std::filesystem::path& file, const std::string& bytes) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << bytes;
}

} // namespace morvex::test
