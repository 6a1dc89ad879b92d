/*
 * Exports a canvas frame to an HTML file and checks that the file renders like the frame without
 * outside help. The frame is first rendered in a web view and its pixels are kept. The export then
 * runs through the inspector section's real button, the image server and the stored asset are
 * removed, and the written file is loaded in a second web view. Both pictures are compared pixel
 * by pixel, so the first must be taken while the image sources still exist.
 */
#include "document/CanvasModel.h"
#include "document/FrameAssets.h"
#include "document/FrameDiagnostics.h"
#include "inspector/design/DesignSourceSection.h"
#include "platform/AtomicFile.h"
#include "platform/GLibMainQueue.h"
#include "preview/PreviewBrowserView.h"
#include "preview/PreviewContent.h"
#include "preview/TextureImage.h"
#include "storybook/WorkspaceService.h"
#include "tests/inspector/KitWindow.h"
#include "tests/store/StoreTestDoubles.h"
#include "tests/support/LoopbackHttpServer.h"
#include "tests/support/TempHome.h"
#include "tests/support/ui/MainLoopWait.h"

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gdk/gdk.h>
#include <gtest/gtest.h>
#include <gtkmm/window.h>
#include <tuple>

namespace morvex::test {
namespace {

namespace fs = std::filesystem;

// Window, artboard and snapshot width share this size, so page coordinates in the test's HTML can
// be used directly as pixel coordinates in the pictures.
constexpr int kWidth = 360;
constexpr int kHeight = 280;

// A PNG whose left half is one colour and right half another, so a picture
// drawn stretched, shifted or mirrored does not pass for the right one.
std::string twoToneImage(int width, int height, guint32 left, guint32 right) {
    // The pixbuf has no alpha channel, so the last byte of the 0xRRGGBBAA fill colours is ignored.
    GdkPixbuf* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, false, 8, width, height);
    gdk_pixbuf_fill(pixbuf, right);
    // A sub-pixbuf shares its parent's pixels, so filling it paints the left half of the whole
    // image. At width 50 that is columns 0 to 24.
    GdkPixbuf* half = gdk_pixbuf_new_subpixbuf(pixbuf, 0, 0, width / 2, height);
    gdk_pixbuf_fill(half, left);
    g_object_unref(half);
    gchar* buffer = nullptr;
    gsize size = 0;
    EXPECT_TRUE(gdk_pixbuf_save_to_buffer(pixbuf, &buffer, &size, "png", nullptr, nullptr));
    g_object_unref(pixbuf);
    // The length is passed because PNG data contains zero bytes, at which a plain C string would
    // end.
    std::string bytes(buffer, size);
    g_free(buffer);
    return bytes;
}

struct Pixels {
    int width = 0;
    int height = 0;
    std::vector<guchar> bytes;
};

// Whether the pixel at `x`, `y` has the opaque colour 0xRRGGBB, give or take a little.
bool near(const Pixels& pixels, int x, int y, unsigned colour) {
    // A picture smaller than expected counts as a wrong colour instead of being read past its end.
    // Callers pass coordinates that are not negative.
    if (x >= pixels.width || y >= pixels.height) return false;
    // GDK downloads native-endian ARGB words: blue first on this machine.
    const guchar* pixel = &pixels.bytes[(static_cast<std::size_t>(y) * pixels.width + x) * 4];
    // Listed in the byte order of the download: 0xd01c8b becomes blue 139, green 28, red 208.
    int expected[] = {int(colour & 0xff), int((colour >> 8) & 0xff), int((colour >> 16) & 0xff)};
    for (int channel = 0; channel < 3; ++channel)
        if (std::abs(int(pixel[channel]) - expected[channel]) > 6) return false;
    return true;
}

// Lets every navigation through and counts finished loads.
struct LoadCounter : PreviewBrowserDelegate {
    // The count is not reset, so waitForImages waits for a page's load only the first time. Use a
    // new PageWindow for each document.
    int finishes = 0;
    PolicyDecision decidePolicy(PreviewBrowser&, const std::string&, NavigationType) override {
        return PolicyDecision::allow;
    }
    void browserDidCommit(PreviewBrowser&) override {}
    void browserDidFinish(PreviewBrowser&) override { ++finishes; }
    void browserDidFail(PreviewBrowser&, const Error&) override {}
    void browserProcessDidTerminate(PreviewBrowser&) override {}
};

// A web view of its own in a window of the frame's size.
class PageWindow {
  public:
    PageWindow() : m_browser(PreviewBrowserSettings{}) {
        m_browser.setDelegate(&m_loads);
        m_window.set_default_size(kWidth, kHeight);
        m_window.set_resizable(false);
        gtk_window_set_child(m_window.gobj(), m_browser.widget());
        m_window.present();
    }
    ~PageWindow() {
        // Takes the web view's widget out first, so that destroying the window does not reach a
        // widget m_browser still refers to.
        gtk_window_set_child(m_window.gobj(), nullptr);
        m_window.destroy();
    }

    PreviewBrowserView& browser() { return m_browser; }

    // Waits for the load and for every image of the page to be decoded.
    [[nodiscard]] bool waitForImages() {
        if (!runMainLoopUntil([&] { return m_loads.finishes > 0; })) return false;
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (std::chrono::steady_clock::now() < deadline) {
            // An image that failed to load is also "complete", so its natural width must be above
            // zero too. A page without images passes at once. The question is asked again until
            // the answer is true or the deadline passes.
            auto answer = waitForCallback<Result<std::string>>([&](auto done) {
                m_browser.evaluateJavaScript(
                    "Array.from(document.images).every(i => i.complete && i.naturalWidth > 0)", done);
            });
            // Three things must hold: the callback came, the script ran without an error, and it
            // returned true. The paint wait then lets the decoded images reach the screen before a
            // snapshot.
            if (answer && *answer && **answer == "true") return waitForPaint(m_browser.widget());
        }
        return false;
    }
    std::optional<Pixels> picture() {
        auto image = waitForCallback<std::shared_ptr<const StillImage>>(
            [&](auto done) { m_browser.takeSnapshot(kWidth, SnapshotFit::exactWidth, done); });
        GdkTexture* texture = image ? TextureImage::textureOf(*image) : nullptr;
        if (!texture) return std::nullopt;
        Pixels pixels{gdk_texture_get_width(texture), gdk_texture_get_height(texture), {}};
        // Four bytes per pixel with no padding between rows: a row of 360 pixels takes 1440 bytes.
        // The indexing in near and the final comparison rely on this.
        pixels.bytes.resize(static_cast<std::size_t>(pixels.width) * pixels.height * 4);
        gdk_texture_download(texture, pixels.bytes.data(), static_cast<gsize>(pixels.width) * 4);
        return pixels;
    }

  private:
    // Declared before the browser so that it is destroyed after it, since the browser was given a
    // pointer to it.
    LoadCounter m_loads;
    PreviewBrowserView m_browser;
    Gtk::Window m_window;
};

// The order of the members matters: exportPlace is built from home, and the store is created from
// the model, canvas and queue above it. Destruction runs in reverse, so the store member goes
// first.
class PortableHTMLExportE2ETest : public KitWindowTest {
  protected:
    TempHome home;
    GLibMainQueue queue;
    CanvasModel model{queue};
    RecordingCanvasView canvas;
    std::vector<std::string> alerts;
    fs::path exportPlace = home.root() / "exports" / "Landing - Hero.html";
    std::shared_ptr<AppStore> store = AppStore::create(AppStoreServices{
        .model = model,
        .canvasView = canvas,
        .queue = queue,
        .workspaceService = WorkspaceService::create({.queue = queue}),
        .agentConversation = nullptr,
        .makeWorkspaceDocuments = {},
        .presentError = [this](const Error& error) { alerts.push_back(error.message); },
        .chooseHTMLExportLocation =
            [this](const std::string& name, std::function<void(std::optional<fs::path>)> done) {
                // The frame is titled "Landing / Hero". A slash would split the path, so the
                // suggested name has a hyphen in its place.
                EXPECT_EQ(name, "Landing - Hero.html");
                // Answers at once with a fixed path, where a person would choose one.
                done(exportPlace);
            },
    });
};

TEST_F(PortableHTMLExportE2ETest, TheExportedFileStandsAloneAndLooksLikeTheFrame) {
    auto stored = FrameAssetHandler::store(twoToneImage(50, 50, 0xd01c8bff, 0x4dac26ff), "png");
    ASSERT_TRUE(stored) << stored.error().message;
    // Held by pointer so that it can be shut down halfway through the test.
    auto server = std::make_unique<LoopbackHttpServer>();
    server->route("/remote.png",
                  {.contentType = "image/png", .body = twoToneImage(40, 30, 0xf1a340ff, 0x5e3c99ff)});
    // The stored image covers x 160 to 260 and changes colour at 210; the remote one covers x 16
    // to 176 and changes at 96. The colour checks at x 170 and 250, and at 30 and 160, therefore
    // fall on either side of each seam. Both images are drawn larger than their own size, by 2 and
    // by 4.
    std::string html =
        "<!doctype html><html><head><meta charset=\"utf-8\"><style>"
        "html,body{margin:0;padding:0;background:#f6f5f4}"
        "img,.box{position:absolute;display:block}"
        ".box{left:16px;top:16px;width:120px;height:70px;background:#1c71d8;border-radius:12px}"
        "#stored{left:160px;top:16px;width:100px;height:100px}"
        "#remote{left:16px;top:120px;width:160px;height:120px}"
        "</style></head><body><div class=\"box\"></div>"
        "<img id=\"stored\" src=\"morvex-asset://stored/" +
        *stored + "\"><img id=\"remote\" src=\"" + server->baseURL() + "/remote.png\"></body></html>";
    auto id = model.add(CanvasNode::make("Landing / Hero", 0, 0, kWidth, kHeight,
                                         HTMLArtboardContent{html, false, "src/styles.css"}),
                        false);
    ASSERT_TRUE(id);
    canvas.select(*id, false);
    CanvasNode frame = *store->selectedItem();

    // The frame as its live view shows it: the same document, asset scheme and loader.
    std::optional<Pixels> framePicture;
    {
        // This window closes at the end of the block, before the export starts. The picture is a
        // copy of the pixels and outlives it.
        PageWindow page;
        auto plan = planPreviewContent(frame, {}, std::nullopt, {}, {});
        page.browser().loadHTML(plan.document, plan.documentBaseURL);
        ASSERT_TRUE(page.waitForImages()) << "the frame's images never loaded";
        framePicture = page.picture();
    }
    ASSERT_TRUE(framePicture);
    // The picture compared below shows both images, each the right way round.
    for (auto [x, y, colour] :
         {std::tuple{170, 60, 0xd01c8bu}, {250, 60, 0x4dac26u}, {30, 200, 0xf1a340u}, {160, 200, 0x5e3c99u}})
        EXPECT_TRUE(near(*framePicture, x, y, colour)) << "no colour " << std::hex << colour << " at " << x;

    fs::create_directories(exportPlace.parent_path());
    DesignSourceSection section(*store);
    show(section, 320, 700);
    section.show(frame);
    ASSERT_TRUE(press(section.exportButton()));
    // The export goes on after the click, so the alerts and the file mean nothing until it has
    // ended.
    ASSERT_TRUE(runMainLoopUntil([&] { return !section.isExporting(); }, std::chrono::seconds(30)));
    // GoogleTest evaluates the streamed message only on failure, so front() is not called on an
    // empty list.
    EXPECT_TRUE(alerts.empty()) << alerts.front();
    auto written = readFile(exportPlace);
    ASSERT_TRUE(written) << "nothing was written";
    EXPECT_TRUE(referencedAssetURLs(*written).empty()) << "the file still links assets";
    // This shows only that some PNG was embedded. That both images were is settled by loading the
    // file below.
    EXPECT_NE(written->find("data:image/png;base64,"), std::string::npos);

    // Nothing outside the file may be reachable when it is opened.
    server.reset();
    fs::remove(FrameAssetHandler::storage() / *stored);
    PageWindow exported;
    exported.browser().loadURL("file://" + exportPlace.string());
    ASSERT_TRUE(exported.waitForImages()) << "the exported file's images do not load on their own";
    auto exportedPicture = exported.picture();
    ASSERT_TRUE(exportedPicture);

    // The loop below uses the first picture's size to index both, so a difference in size has to
    // stop the test here.
    ASSERT_EQ(exportedPicture->width, framePicture->width);
    ASSERT_EQ(exportedPicture->height, framePicture->height);
    std::size_t differing = 0;
    // Each step is one pixel, judged by its worst channel. A difference of up to 8 is tolerated as
    // rendering noise.
    for (std::size_t at = 0; at < framePicture->bytes.size(); at += 4) {
        int worst = 0;
        for (std::size_t channel = 0; channel < 4; ++channel)
            worst = std::max(worst, std::abs(int(framePicture->bytes[at + channel]) -
                                             int(exportedPicture->bytes[at + channel])));
        if (worst > 8) ++differing;
    }
    std::size_t pixels = framePicture->bytes.size() / 4;
    // Half a percent may differ: of the 100800 pixels in a 360 by 280 picture, 504.
    EXPECT_LE(differing, pixels / 200) << differing << " of " << pixels << " pixels differ";
    // Workers report to this test's queue, which goes with the test.
    EXPECT_TRUE(runMainLoopUntil([&] { return !section.isCheckingFiles(); }));
}

} // namespace
} // namespace morvex::test
