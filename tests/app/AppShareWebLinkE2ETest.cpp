#include "app/AppDelegate.h"
#include "app/MorvexDocumentContext.h"
#include "app/TabShellViews.h"
#include "document/CanvasModel.h"
#include "document/DocumentCoding.h"
#include "share/CanvasShareMenu.h"
#include "share/GitShareButton.h"
#include "tests/app/AppTestSupport.h"
#include "tests/support/TempHome.h"
#include "tests/support/WorkspaceServerPeer.h"
#include "tests/support/ui/Artifacts.h"
#include "tests/support/ui/ClipboardText.h"
#include "tests/support/ui/MainLoopWait.h"
#include "workspace/client/WorkspaceHub.h"
#include "workspace/views/WorkspaceWebLinksSheet.h"

#include <gtest/gtest.h>
#include <gtkmm.h>

namespace morvex::test {
namespace {

using Context = AppDelegate::Context;

void press(Gtk::Button* button) {
    ASSERT_NE(button, nullptr);
    ASSERT_TRUE(button->get_sensitive());
    g_signal_emit_by_name(button->gobj(), "clicked");
}

// The application's own hub takes the stand-in on this computer as a
// workspace that may carry web links, and asks it for short links too, for
// as long as the test runs.
class WebLinksOnThisComputer {
  public:
    explicit WebLinksOnThisComputer(const std::string& origin) {
        WorkspaceWebLinkSettings settings;
        settings.shareLinkEndpoint = origin + "/api/share-links";
        settings.additionalOrigins = {origin};
        WorkspaceHub::shared().setWebLinkSettings(std::move(settings));
    }
    ~WebLinksOnThisComputer() { WorkspaceHub::shared().setWebLinkSettings({}); }
    WebLinksOnThisComputer(const WebLinksOnThisComputer&) = delete;
    WebLinksOnThisComputer& operator=(const WebLinksOnThisComputer&) = delete;
};

// The popover's content as drawn, among the test artifacts: a popover is a
// surface of its own, which a screenshot of its window leaves out.
void savePopoverScreenshot(Gtk::Widget& content, const std::string& fileName) {
    // Two painted frames: the first may still lay out what the last change moved.
    ASSERT_TRUE(waitForPaint(content.gobj()) && waitForPaint(content.gobj())) << fileName;
    int width = content.get_width();
    int height = content.get_height();
    GdkPaintable* paintable = gtk_widget_paintable_new(content.gobj());
    GtkSnapshot* snapshot = gtk_snapshot_new();
    gdk_paintable_snapshot(paintable, GDK_SNAPSHOT(snapshot), width, height);
    GskRenderNode* node = gtk_snapshot_free_to_node(snapshot);
    g_object_unref(paintable);
    ASSERT_TRUE(node) << fileName << ": nothing was drawn";
    graphene_rect_t bounds = GRAPHENE_RECT_INIT(0, 0, static_cast<float>(width), static_cast<float>(height));
    GdkTexture* texture = gsk_renderer_render_texture(
        gtk_native_get_renderer(gtk_widget_get_native(content.gobj())), node, &bounds);
    gsk_render_node_unref(node);
    ASSERT_TRUE(texture) << fileName;
    GBytes* png = gdk_texture_save_to_png_bytes(texture);
    g_object_unref(texture);
    gsize size = 0;
    const auto* data = static_cast<const std::uint8_t*>(g_bytes_get_data(png, &size));
    EXPECT_FALSE(saveArtifact(fileName, std::vector<std::uint8_t>(data, data + size)).empty()) << fileName;
    g_bytes_unref(png);
}

// A canvas of the workspace with two HTML frames, stored on the server as
// another member would have left it.
MorvexDocument launchCanvas(const Uuid& id) {
    MorvexDocument document;
    document.id = id;
    document.title = "Launch";
    document.pages = {CanvasPage::initial()};
    document.items = {
        CanvasNode::make("Hero", 80, 80, 320, 200,
                         HTMLArtboardContent{"<main><h1>Launch hero</h1>"
                                             "<script>document.body.append('ran')</script></main>",
                                             false, ""}),
        CanvasNode::make("Pricing", 480, 80, 320, 200,
                         HTMLArtboardContent{"<section><p>Pricing plans</p></section>", false, ""}),
    };
    return document;
}

// A workspace canvas open in its tab, published from the window's Share
// popover with the application's own frame capture, read as the web page
// anyone with the link sees, listed in the workspace's web-links manager
// and withdrawn there.
TEST(AppShareWebLinkE2ETest, PublishedLinkShowsTheReadOnlyPageUntilTheWebLinksManagerWithdrawsIt) {
    ASSERT_TRUE(WorkspaceServerPeer::isInstalled()) << "run tests/peers/install.sh";
    TempHome home;
    WorkspaceServerPeer server;
    ASSERT_TRUE(server.isRunning());
    RunningApp running;
    ASSERT_TRUE(running.waitUntilReady());
    WebLinksOnThisComputer webLinks(server.origin());
    ASSERT_NO_FATAL_FAILURE(joinWorkspace(server.setupLink(), "Ann"));

    // The canvas comes into a tab of its own through its workspace link.
    Uuid id = Uuid::random();
    ASSERT_TRUE(server.editDocument(id, toJson(launchCanvas(id))).has_value());
    auto& app = running.delegate();
    app.open({"morvex-workspace://open?server=" + server.origin() + "&file=" + id.toString()});
    Context tab;
    ASSERT_TRUE(runMainLoopUntil([&] {
        for (const auto& context : app.contexts())
            if (context->model().workspaceReference() && context->model().workspaceReference()->id == id)
                tab = context;
        return tab && app.activeContext() == tab && tab->shellViews();
    }));
    EXPECT_EQ(itemTitles(tab->model().items()), (std::vector<std::string>{"Hero", "Pricing"}));

    GitShareButton* share = nullptr;
    ASSERT_TRUE(runMainLoopUntil([&] {
        for (auto* control : tab->shellViews()->stripControls())
            if (auto* button = dynamic_cast<GitShareButton*>(control); button && button->get_mapped())
                share = button;
        return share != nullptr;
    }));
    // Pressing Share, then "Share on web…"; the page reads the canvas's link
    // from the server and then offers to publish.
    Gtk::Button* publish = nullptr;
    auto openWebPage = [&]() -> CanvasShareMenu* {
        EXPECT_TRUE(gtk_widget_activate(GTK_WIDGET(share->gobj())));
        if (!runMainLoopUntil([&] { return share->menu() && share->menu()->get_mapped(); })) return nullptr;
        auto* menu = share->menu();
        press(findButton(*menu, "Share on web\u2026"));
        EXPECT_EQ(menu->page(), SharePage::web);
        bool read = runMainLoopUntil([&] {
            publish = findButton(*menu, "Publish & copy link");
            return publish && publish->get_sensitive();
        });
        EXPECT_TRUE(read) << menu->error().value_or("the link was never read");
        return read ? menu : nullptr;
    };
    auto* shown = openWebPage();
    ASSERT_NE(shown, nullptr);
    auto& menu = *shown;
    EXPECT_EQ(findButton(menu, "Copy web link"), nullptr);

    press(publish);
    EXPECT_TRUE(menu.isBusy());
    ASSERT_TRUE(runMainLoopUntil([&] { return !menu.isBusy(); }));
    ASSERT_FALSE(menu.error()) << *menu.error();
    // The page shows its copy mark from its next drawing, for two seconds.
    EXPECT_TRUE(
        runMainLoopUntil([&] { return findButton(menu, "Copied") != nullptr; }, std::chrono::seconds(2)));
    EXPECT_NE(findButton(menu, "Publish changes"), nullptr);
    savePopoverScreenshot(menu, "app-share-web-published.png");
    auto link = readClipboardText().value_or("");
    ASSERT_TRUE(WorkspaceWebLink::isShortLink(link, WorkspaceHub::shared().webLinkSettings())) << link;

    // The short link leads to the server's read-only page of this canvas.
    auto shortLinks = server.request("GET", "_test/share-links");
    ASSERT_TRUE(shortLinks) << shortLinks.error().message;
    auto target = shortLinks->json().value(link.substr(link.rfind('/') + 1), nlohmann::json::object());
    EXPECT_EQ(target.value("server", ""), server.origin());
    auto token = target.value("share", "");
    ASSERT_TRUE(WorkspaceWebLink::isShareToken(token)) << shortLinks->body;
    auto page = server.request("GET", "view/" + token);
    ASSERT_TRUE(page) << page.error().message;
    ASSERT_EQ(page->status, 200) << page->body;
    EXPECT_TRUE(page->header("content-type").starts_with("text/html")) << page->header("content-type");
    for (const auto* shown :
         {"<title>Launch</title>", "title=\"Hero\"", "title=\"Pricing\"", "Launch hero", "Pricing plans"})
        EXPECT_NE(page->body.find(shown), std::string::npos) << shown << " in " << page->body;
    // The snapshot is the rendered frame, frozen: what its script wrote is
    // there, the script itself did not travel.
    EXPECT_NE(page->body.find("&lt;/main&gt;ran"), std::string::npos) << page->body;
    EXPECT_EQ(page->body.find("&lt;script"), std::string::npos) << page->body;

    share->setPresented(false);
    ASSERT_TRUE(runMainLoopUntil([&] { return !share->menu(); }));

    // The workspace's web links, from the application's settings.
    auto opened = openWebLinks(running, server.origin());
    ASSERT_TRUE(opened);
    auto* settings = opened->settings;
    auto* links = opened->window;
    auto* sheet = opened->sheet;
    ASSERT_FALSE(sheet->error()) << *sheet->error();
    ASSERT_EQ(sheet->files().size(), 1u);
    EXPECT_EQ(sheet->files()[0].fileID, id);
    EXPECT_EQ(sheet->files()[0].token, token);
    EXPECT_TRUE(showsLabel(*links, "Launch"));

    press(findButton(*links, "Disable link"));
    ASSERT_TRUE(runMainLoopUntil([&] { return !sheet->isBusy(); }));
    EXPECT_FALSE(sheet->error()) << *sheet->error();
    EXPECT_TRUE(sheet->files().empty());
    EXPECT_TRUE(showsLabel(*links, "No web links."));
    auto gone = server.request("GET", "view/" + token);
    ASSERT_TRUE(gone) << gone.error().message;
    EXPECT_EQ(gone->status, 404) << gone->body;

    links->close();
    ASSERT_TRUE(runMainLoopUntil([&] { return !links->get_visible(); }));
    settings->close();
    ASSERT_TRUE(runMainLoopUntil([&] { return !settings->get_visible(); }));

    // Back in the canvas, the Share popover finds no link any more.
    auto* reopened = openWebPage();
    ASSERT_NE(reopened, nullptr);
    EXPECT_EQ(findButton(*reopened, "Copy web link"), nullptr);
    EXPECT_EQ(findButton(*reopened, "Disable link"), nullptr);
    share->setPresented(false);
}

} // namespace
} // namespace morvex::test
