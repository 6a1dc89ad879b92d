/*
 * Runs preview frames on a real canvas with real WebKit pages, and drives them by script and by
 * simulated pointer input. An item goes in through add or an opened document, its page loads while
 * the main loop turns, and m_states collects the outcome per item: an empty optional for ready, a
 * failure otherwise. Page work arrives asynchronously, so a check made too early would read the
 * earlier state; that is why results are polled with runMainLoopUntil. The tests then compare
 * widget geometry, values from evaluate and drawn pixels.
 */
#include "canvas/CanvasViewCore.h"
#include "document/CanvasModel.h"
#include "preview/ArtboardScaleHost.h"
#include "preview/PreviewFrameViewCore.h"
#include "preview/PreviewNoticeView.h"
#include "preview/TextureImage.h"
#include "tests/canvas/XTestPointer.h"
#include "tests/preview/PreviewCanvasFixture.h"
#include "tests/support/SourceTree.h"
#include "tests/support/ui/MainLoopWait.h"
#include "tests/support/ui/PngImage.h"

#include <gdkmm/clipboard.h>
#include <gtkmm/popovermenu.h>
#include <webkit/webkit.h>

namespace morvex::test {
namespace {

// A 400 × 300 page: a red box at (20, 20), 100 × 60, and a counter of context menus.
constexpr const char* kRedBoxPage =
    R"html(<div id="box" style="position:absolute;left:20px;top:20px;width:100px;height:60px;background:rgb(255,0,0)"></div>
<a id="copy-prompt" style="position:absolute;left:20px;top:200px">Copy prompt</a>
<script>window.menus = 0; addEventListener('contextmenu', () => window.menus++);</script>)html";

CanvasNode redBoxFrame() {
    return CanvasNode::make("Red box", 0, 0, 400, 300,
                            HTMLArtboardContent{kRedBoxPage, false, "src/styles.css"});
}

// A point of an item's page (CSS pixels) in the canvas widget's coordinates.
CanvasPoint onScreen(CanvasView& canvas, const CanvasNode& item, double cssX, double cssY) {
    CanvasRect rect = canvas.core().screenRect(item);
    // The camera rectangle counts y upward from the bottom of the widget, while GTK counts
    // downward from the top. In a widget 800 high, a rectangle with y 300 and height 200 has its
    // top at 800 - 300 - 200 = 300.
    double top = canvas.get_height() - rect.y - rect.height;
    double zoom = canvas.core().camera().scale;
    // The title height is added without the zoom, page coordinates with it: at zoom 0.5, a cssY of
    // 50 lies 25 below the title. A negative cssY reaches up into the title.
    return {rect.x + cssX * zoom, top + item.canvasTitleHeight() + cssY * zoom};
}

TEST_F(PreviewCanvasTest, AnHTMLFrameRendersAtItsOwnSizeUnderTheZoom) {
    CanvasNode item = redBoxFrame();
    Uuid id = add(item);
    // Half zoom makes the page size and the shown size differ, so the next checks can tell them
    // apart: the page still lays out 400 wide while the host takes 200 × 150.
    canvas().core().focusPerformanceFrame(id, 0.5);
    ASSERT_TRUE(waitUntilReady(id));
    EXPECT_EQ(evaluate(id, "window.innerWidth"), 400) << "the page lays out at the item's size";
    EXPECT_EQ(frame(id).scaleHost().geometry().frame, (CanvasSize{200, 150}));
    EXPECT_FALSE(frame(id).core().isLoadingPresentationCovered());

    // (70, 50) is the middle of the box: 20 + 100 / 2 and 20 + 60 / 2. The other point is clear of
    // both the box and the link.
    CanvasPoint box = onScreen(canvas(), item, 70, 50);
    CanvasPoint outside = onScreen(canvas(), item, 300, 200);
    auto at = [](const PngImage& image, CanvasPoint point) {
        return image.pixel(static_cast<int>(point.x), static_cast<int>(point.y));
    };
    // A ready page may not have reached the window's pixels yet, so the screenshot is tied to a
    // condition, the box showing red.
    auto image = screenshotShowing("preview-html-frame.png", [&](const PngImage& shown) {
        return colourNear(at(shown, box), 255, 0, 0, 30);
    });
    ASSERT_TRUE(image) << "the red box is drawn where the camera puts it";
    EXPECT_TRUE(colourNear(at(*image, outside), 255, 255, 255, 30)) << "around it, the page's own white";
}

TEST_F(PreviewCanvasTest, AStoryReportsReadyThroughThePageProtocol) {
    Uuid id = add(stubStory("stub--box"));
    ASSERT_TRUE(waitUntilReady(id));
    // The whole history is compared, so a failure reported before the success would fail here too.
    EXPECT_EQ(m_states[id], (std::vector<std::optional<ArtboardPreviewFailure>>{std::nullopt}));
    EXPECT_EQ(evaluate(id, "Array.isArray(window.__morvexDiagnostics.events)"), true);
    EXPECT_EQ(evaluate(id, "document.documentElement.hasAttribute('data-morvex-paused')"), true)
        << "a story that is not played is paused";
    EXPECT_FALSE(frame(id).scaleHost().loadingCover().get_visible());
    screenshot("preview-stub-story.png");
}

TEST_F(PreviewCanvasTest, AStoryThatThrowsSaysWhyOnTheBranchConflictNotice) {
    struct Case {
        std::string storyID;
        std::string message;
        std::string headline;
    };
    const Case cases[] = {
        // Announced as rendered after throwing.
        {"stub--broken", "Broken story", "Broken story"},
        // Announced as missing, the error in Storybook's display only.
        {"stub--throws-on-load", "invalid language tag: C\n", "invalid language tag: C"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.storyID);
        Uuid id = add(stubStory(c.storyID));
        // The list is empty until the first report, and back() on an empty list is undefined, so
        // emptiness is tested first. A ready report does not end the wait, since it carries no
        // failure.
        ASSERT_TRUE(
            runMainLoopUntil([&] { return !m_states[id].empty() && m_states[id].back().has_value(); }));
        const ArtboardPreviewFailure& failure = *m_states[id].back();
        // Just the start is compared, as more text can follow the message. In the second case a
        // newline comes right after it, and the headline is that first line without the newline.
        EXPECT_TRUE(failure.message.starts_with(c.message)) << failure.message;
        EXPECT_EQ(failure.kind, "render");
        EXPECT_FALSE(frame(id).core().presentation().isReady());
        PreviewNoticeView* notice = frame(id).noticeView();
        ASSERT_TRUE(notice);
        EXPECT_TRUE(notice->get_visible());
        EXPECT_EQ(notice->notice().title, "This preview may have a branch conflict");
        EXPECT_EQ(notice->notice().details, failure.message);
        EXPECT_TRUE(notice->headline().get_visible());
        EXPECT_EQ(std::string(notice->headline().get_text()), c.headline);
        screenshot("preview-" + c.storyID + ".png");
    }
}

TEST_F(PreviewCanvasTest, AKilledPageProcessShowsTheReconnectingNotice) {
    Uuid id = add(stubStory("stub--box"));
    ASSERT_TRUE(waitUntilReady(id));
    // Ends the page's own process, which WebKit reports later through the main loop. The item
    // already has its ready report, so back() in the wait has an entry to read.
    webkit_web_view_terminate_web_process(WEBKIT_WEB_VIEW(frame(id).webViewWidget()));
    ASSERT_TRUE(runMainLoopUntil([&] { return m_states[id].back().has_value(); }));
    EXPECT_EQ(m_states[id].back(), (ArtboardPreviewFailure{"Preview process stopped", "connection"}));
    ASSERT_TRUE(frame(id).noticeView());
    EXPECT_EQ(frame(id).noticeView()->notice().title, "Reconnecting preview…");
    EXPECT_FALSE(frame(id).noticeView()->notice().details);
    screenshot("preview-reconnecting.png");
}

TEST_F(PreviewCanvasTest, AWebPageOfALocalFileFromAReceivedDocumentLoadsNothingAndSaysWhy) {
    auto received = m_home.root() / "Sent to you.morvex";
    std::filesystem::copy_file(sourcePath("tests/preview/fixtures/local-file-webpage.morvex"), received);
    auto opened = model().open(received);
    ASSERT_TRUE(opened) << opened.error().message;
    ASSERT_EQ(model().items().size(), 1u) << "the document opens with its item";
    CanvasNode item = model().items().front();
    EXPECT_EQ(std::get<WebPageContent>(item.content).url, "file:///etc/passwd") << "kept as stored";
    Uuid id = item.id;

    ASSERT_TRUE(runMainLoopUntil([&] {
        // The order of these tests matters: frame(id) is asked for once the canvas holds a view
        // for the item, and visibility once there is a notice.
        auto& views = canvas().core().artboards();
        return views.contains(id) && frame(id).noticeView() && frame(id).noticeView()->get_visible();
    })) << "the item's place shows a notice";
    EXPECT_EQ(frame(id).noticeView()->notice().message,
              "Web pages load only http and https addresses, not “file:” ones.");
    // A paint is awaited first to give the web view time to take an address; otherwise a missing
    // address would prove little.
    ASSERT_TRUE(waitForPaint(GTK_WIDGET(canvas().gobj())));
    const char* uri = webkit_web_view_get_uri(WEBKIT_WEB_VIEW(frame(id).webViewWidget()));
    // A null address passes too, as WebKit has none for a view that has loaded nothing. When the
    // check fails uri is not null, so it can be printed.
    EXPECT_FALSE(uri && std::string_view(uri).find("passwd") != std::string_view::npos)
        << "the web view was given " << uri;
    EXPECT_FALSE(frame(id).core().presentation().isReady());
    screenshot("preview-refused-address.png");
}

TEST_F(PreviewCanvasTest, ClicksInAPausedStoryLeaveTheKeyboardWithTheCanvas) {
    XTestPointer pointer;
    if (!pointer.available()) GTEST_SKIP() << "no XTEST on this display";
    CanvasNode item = stubStory("stub--box");
    Uuid id = add(item);
    canvas().core().focusPerformanceFrame(id, 1);
    ASSERT_TRUE(waitUntilReady(id));
    GtkWidget* page = frame(id).webViewWidget();

    CanvasPoint content = onScreen(canvas(), item, 200, 150);
    ASSERT_TRUE(pointer.moveTo(canvas(), content.x, content.y));
    ASSERT_TRUE(pointer.click());
    ASSERT_TRUE(runMainLoopUntil([&] { return canvas().core().selectedID() == id; })) << "the click selects";
    // Focus is checked on both sides: the GTK widget, and the document, which keeps its own idea
    // of having focus.
    EXPECT_FALSE(gtk_widget_is_focus(page));
    EXPECT_EQ(evaluate(id, "document.hasFocus()"), false);

    EXPECT_EQ(evaluate(id, "window.clicks"), 0) << "the frame took the click, not the page";
    canvas().core().setPlayingItem(id);
    ASSERT_TRUE(frame(id).isPlaying());
    // GTK finds what lies under the pointer when it moves, as a person's hand does between clicks.
    ASSERT_TRUE(pointer.moveTo(canvas(), content.x + 2, content.y));
    ASSERT_TRUE(pointer.click());
    // The click has to cross into the page's process, so the page's counter is read repeatedly
    // until it moves.
    EXPECT_TRUE(runMainLoopUntil([&] { return evaluate(id, "window.clicks") == 1; }))
        << "a played page is clicked";
    EXPECT_TRUE(runMainLoopUntil([&] { return gtk_widget_is_focus(page); }))
        << "a played page takes the keyboard on the next click";
}

TEST_F(PreviewCanvasTest, TheTitleSelectsAndAContextClickOpensTheFramesMenu) {
    XTestPointer pointer;
    if (!pointer.available()) GTEST_SKIP() << "no XTEST on this display";
    CanvasNode item = redBoxFrame();
    Uuid id = add(item);
    canvas().core().focusPerformanceFrame(id, 1);
    ASSERT_TRUE(waitUntilReady(id));

    // A point 16 above the page's top edge lies in the title band.
    CanvasPoint title = onScreen(canvas(), item, 200, -16);
    ASSERT_TRUE(pointer.moveTo(canvas(), title.x, title.y));
    ASSERT_TRUE(pointer.click());
    ASSERT_TRUE(runMainLoopUntil([&] { return canvas().core().selectedID() == id; }));
    EXPECT_TRUE(frame(id).isSelected());

    CanvasPoint content = onScreen(canvas(), item, 200, 150);
    ASSERT_TRUE(pointer.moveTo(canvas(), content.x, content.y));
    ASSERT_TRUE(pointer.click(3));
    Gtk::PopoverMenu* menu = nullptr;
    ASSERT_TRUE(runMainLoopUntil([&] {
        // The menu is looked for among the frame's direct children, and the visibility test keeps
        // a closed one from counting.
        for (auto* child = frame(id).get_first_child(); child; child = child->get_next_sibling())
            if (auto* popover = dynamic_cast<Gtk::PopoverMenu*>(child); popover && popover->get_visible())
                menu = popover;
        return menu != nullptr;
    })) << "the frame's menu opens";
    EXPECT_EQ(evaluate(id, "window.menus"), 0) << "the page never saw the context click";
    menu->popdown();
}

TEST_F(PreviewCanvasTest, ASnapshotBecomesTheItemsThumbnail) {
    CanvasNode item = redBoxFrame();
    Uuid id = add(item);
    ASSERT_TRUE(waitUntilReady(id));
    PreviewFrameView& view = frame(id);
    std::vector<std::shared_ptr<const StillImage>> thumbnails;
    // The callback is in place before capturing is switched on, so the first image cannot be
    // missed.
    view.callbacks.onThumbnailReady = [&](std::shared_ptr<const StillImage> image) {
        thumbnails.push_back(image);
    };
    view.setCapturesThumbnail(true);
    ASSERT_TRUE(runMainLoopUntil([&] { return !thumbnails.empty(); }));
    GdkTexture* texture = TextureImage::textureOf(thumbnails[0]);
    ASSERT_TRUE(texture);
    int width = gdk_texture_get_width(texture);
    // The capture keeps the pixels the page drew, within the pixel limit.
    EXPECT_LE(width, static_cast<int>(view.snapshotPixelLimit()));
    EXPECT_GE(width, 400) << "the page drew at least a pixel a point";
    // The other side keeps the 4:3 shape to the nearest whole pixel.
    EXPECT_NEAR(gdk_texture_get_height(texture), width * 3.0 / 4, 1);

    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(width) * gdk_texture_get_height(texture) * 4);
    gdk_texture_download(texture, pixels.data(), static_cast<gsize>(width) * 4);
    double scale = width / 400.0;
    // Byte offset of the box's centre, in rows without padding. For a texture 800 wide the scale
    // is 2, the point (70, 50) becomes column 140 of row 100, and the offset is (100 * 800 + 140)
    // * 4 = 320560.
    auto at = (static_cast<std::size_t>(50 * scale) * width + static_cast<std::size_t>(70 * scale)) * 4;
    // Native-endian premultiplied ARGB: blue, green, red, alpha in memory.
    EXPECT_GT(pixels[at + 2], 200);
    EXPECT_LT(pixels[at + 1], 60);
    EXPECT_EQ(view.core().lastGoodImage(), thumbnails[0]);
}

TEST_F(PreviewCanvasTest, AHandedBackWebViewIsAdoptedByTheNextView) {
    Uuid id = add(redBoxFrame());
    ASSERT_TRUE(waitUntilReady(id));
    GtkWidget* web = frame(id).webViewWidget();
    // A GTK widget has one parent at most, so this view has to let go of it before another can
    // adopt it.
    auto pooled = frame(id).releaseWebViewForReuse();
    EXPECT_FALSE(gtk_widget_get_parent(web)) << "a handed-back web view leaves the view";

    FrameViewSetup setup;
    setup.item = redBoxFrame();
    setup.reusingWebView = pooled;
    auto next = std::make_shared<PreviewFrameView>(setup, m_queue);
    EXPECT_EQ(next->webViewWidget(), web);
    EXPECT_EQ(gtk_widget_get_parent(web), GTK_WIDGET(next->scaleHost().gobj()));
}

TEST_F(PreviewCanvasTest, TheCopyPromptPutsTheConnectionOnTheClipboard) {
    Uuid id = add(redBoxFrame());
    ASSERT_TRUE(waitUntilReady(id));
    // The assignment starts a navigation to the app's own scheme, and the trailing true gives
    // evaluate a plain value to return.
    evaluate(id, "location.href = 'morvex://copy-connection'; true");
    ASSERT_TRUE(runMainLoopUntil([&] {
        return evaluate(id, "document.getElementById('copy-prompt').textContent") ==
               "Copied! Paste into your agent";
    }));
    auto text = waitForCallback<std::string>([&](auto done) {
        auto clipboard = frame(id).get_clipboard();
        // The lambda holds its own reference to the clipboard, which has to live until the
        // asynchronous read is finished.
        clipboard->read_text_async([clipboard, done](const Glib::RefPtr<Gio::AsyncResult>& result) {
            done(std::string(clipboard->read_text_finish(result)));
        });
    });
    ASSERT_TRUE(text);
    EXPECT_NE(text->find("http://127.0.0.1:7357/mcp"), std::string::npos);
    // Had the navigation been followed instead of caught, the document with the box would be gone.
    EXPECT_EQ(evaluate(id, "document.getElementById('box') !== null"), true) << "the page stayed";
}

TEST_F(PreviewCanvasTest, ASuspendedPageLeavesTheViewUntilResumed) {
    Uuid id = add(redBoxFrame());
    ASSERT_TRUE(waitUntilReady(id));
    PreviewFrameView& view = frame(id);
    GtkWidget* web = view.webViewWidget();
    view.setPreviewSuspended(true, nullptr);
    // The widget is taken out of the tree, not destroyed: the same pointer is back under the scale
    // host after resuming.
    EXPECT_FALSE(gtk_widget_get_parent(web));
    EXPECT_TRUE(view.scaleHost().backgroundPreview().get_visible());
    view.setPreviewSuspended(false, nullptr);
    EXPECT_EQ(gtk_widget_get_parent(web), GTK_WIDGET(view.scaleHost().gobj()));
    EXPECT_TRUE(runMainLoopUntil([&] { return !view.scaleHost().backgroundPreview().get_visible(); }))
        << "the still image goes once the page has drawn again";
}

} // namespace
} // namespace morvex::test
