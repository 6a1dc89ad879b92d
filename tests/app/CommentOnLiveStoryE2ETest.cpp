/*
 * Follows one comment through the whole application: a project with a Storybook is connected, a
 * story is placed on the canvas, and a real click with the comment tool pins a comment to the
 * button the story rendered. The button's position is asked of the page itself, then turned into a
 * point in the frame for the pointer. The same comment then has to survive a PNG export and go
 * away with a single undo. The test needs the installed peer project and a free port 6006, and its
 * long waits cover the server start and the export.
 */
#include "app/DocumentWindow.h"
#include "app/MorvexDocumentContext.h"
#include "app/TabShellViews.h"
#include "canvas/CanvasView.h"
#include "canvas/CanvasViewCore.h"
#include "document/CanvasModel.h"
#include "document/CanvasNodeAccessors.h"
#include "preview/CommentComposerView.h"
#include "preview/CommentPinView.h"
#include "preview/FrameCommentPins.h"
#include "preview/PreviewBrowser.h"
#include "preview/PreviewFrameView.h"
#include "preview/PreviewFrameViewCore.h"
#include "share/CanvasShareMenu.h"
#include "share/GitShareButton.h"
#include "store/AppStore.h"
#include "tests/app/AppTestSupport.h"
#include "tests/app/StorybookPortGuard.h"
#include "tests/canvas/XTestPointer.h"
#include "tests/storybook/ProjectTestSupport.h"
#include "tests/support/RecordingBrowser.h"
#include "tests/support/SourceTree.h"
#include "tests/support/TempHome.h"
#include "tests/support/ui/MainLoopWait.h"

#include <X11/keysym.h>
#include <gtest/gtest.h>
#include <gtkmm.h>
#include <nlohmann/json.hpp>

namespace morvex::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

const fs::path kCommentStorybookPeer = sourcePath("tests/peers/storybook");

// The centre of the page's first button, in the page's CSS pixels.
std::optional<CanvasPoint> buttonCentre(PreviewFrameView& frame) {
    if (!frame.core().webView()) return std::nullopt;
    // Two layers of outcome: the optional is empty until the page answers, and the Result inside
    // tells whether the script succeeded.
    std::optional<Result<std::string>> answer;
    frame.core().webView()->callAsyncJavaScript(
        "const button = document.querySelector('#storybook-root button');\n"
        "if (!button) return JSON.stringify(null);\n"
        "const box = button.getBoundingClientRect();\n"
        "return JSON.stringify([box.x + box.width / 2, box.y + box.height / 2]);",
        [&](Result<std::string> result) { answer = std::move(result); });
    if (!runMainLoopUntil([&] { return answer.has_value(); }, 10s) || !*answer) return std::nullopt;
    // The script returns JSON text, and the answer wraps that text in JSON again, so it is parsed
    // twice: "\"[120,40]\"" gives the string "[120,40]", then the pair. Parsing without exceptions
    // turns malformed text into a value that fails the type checks.
    auto outer = nlohmann::json::parse(**answer, nullptr, false);
    if (!outer.is_string()) return std::nullopt;
    auto centre = nlohmann::json::parse(outer.get<std::string>(), nullptr, false);
    // A page without the button answers null, which is no array, so the caller sees an empty
    // result and can ask again.
    if (!centre.is_array() || centre.size() != 2) return std::nullopt;
    return CanvasPoint{centre[0].get<double>(), centre[1].get<double>()};
}

// A click on the button of a live story, with the comment tool, pins a
// comment to that button.
TEST(CommentOnLiveStoryE2ETest, AClickInALiveStoryPinsTheCommentToTheElementThere) {
    if (!fs::exists(kCommentStorybookPeer / "node_modules/.bin/storybook"))
        GTEST_SKIP() << "run tests/peers/install.sh first";
    // Declared before the application so that it is destroyed after it: the running application
    // has its home folder until it has shut down.
    TempHome home;
    RecordingBrowser browser{home.root()};
    fs::path project = makePeerRepository(kCommentStorybookPeer);
    StorybookPortGuard storybookPort(6006);
    ASSERT_TRUE(storybookPort.free()) << "a server left behind";

    RunningApp running;
    ASSERT_TRUE(running.waitUntilReady());
    auto tab = running.delegate().activeContext();
    ASSERT_TRUE(tab);
    AppStore& store = tab->store();
    CanvasModel& model = tab->model();
    CanvasView& canvas = tab->canvasView();
    auto& window = *running.delegate().documentWindow();
    window.set_default_size(1400, 900);
    ASSERT_NO_FATAL_FAILURE(connectThroughPanel(store, project));
    XTestPointer pointer;
    ASSERT_TRUE(pointer.available());
    ASSERT_TRUE(pointer.focusWindow(canvas));

    const std::string storyID = "components-button--primary";
    std::optional<Uuid> id = placeStory(store, storyID);
    ASSERT_TRUE(id);
    // Looks the frame up at each call, as the view is owned by the canvas and may not be mounted
    // yet. Null means there is no preview frame for the story.
    auto frame = [&]() -> PreviewFrameView* {
        auto mounted = canvas.core().artboards().find(*id);
        return mounted == canvas.core().artboards().end()
                   ? nullptr
                   : dynamic_cast<PreviewFrameView*>(mounted->second.get());
    };
    std::optional<CanvasPoint> button;
    // A ready frame is not enough, because the story may render its button later. The condition
    // therefore asks the page again until it reports a centre, and that last answer is the point
    // used for the click.
    ASSERT_TRUE(runMainLoopUntil(
        [&] {
            if (!frame() || frame()->presentation().phase != FramePresentation::Phase::ready) return false;
            button = buttonCentre(*frame());
            return button.has_value();
        },
        90s))
        << "the story never rendered its button";

    // The comment key, then a click on the story's button.
    canvas.grab_focus();
    ASSERT_TRUE(pointer.tapKey(XK_c));
    ASSERT_TRUE(runMainLoopUntil([&] { return canvas.core().commentMode() && frame()->commentMode(); }));
    FrameCommentPins& pins = frame()->commentPins();
    double zoom = frame()->zoomScale;
    // Page pixels are scaled by the zoom, then moved down by the title band above the content.
    // With zoom 0.5 and a band of 20, a button centred at (60, 30) is clicked at (30, 35).
    ASSERT_TRUE(pointer.moveTo(*frame(), button->x * zoom, button->y * zoom + pins.titleBand()));
    ASSERT_TRUE(pointer.click());
    ASSERT_TRUE(runMainLoopUntil([&] { return pins.composer() && pins.composer()->get_visible(); }, 15s));
    // For lower-case ASCII letters the X keysym equals the character code, so a cast is enough;
    // the space is named separately.
    for (char letter : std::string("rename to buy"))
        ASSERT_TRUE(pointer.tapKey(letter == ' ' ? XK_space : static_cast<unsigned long>(letter)));
    saveScreenshot(window, "comment-live-story-1-composer.png");
    ASSERT_TRUE(pointer.tapKey(XK_Return));
    ASSERT_TRUE(runMainLoopUntil([&] { return model.comments().size() == 1 && pins.pins().size() == 1; }));

    const CanvasComment& comment = model.comments().front();
    EXPECT_EQ(comment.itemID, *id);
    EXPECT_EQ(comment.text, "rename to buy");
    // The comment is stored in page pixels, so it is compared with the page's own answer and not
    // with the zoomed click point. Two pixels leave room for rounding.
    EXPECT_NEAR(comment.x, button->x, 2);
    EXPECT_NEAR(comment.y, button->y, 2);
    ASSERT_TRUE(comment.element) << "the comment names the element it is about";
    EXPECT_EQ(comment.element->tag, "button");
    // The recorded element box must contain the comment horizontally, which ties the box to the
    // same coordinates as the point.
    EXPECT_LE(comment.element->x, comment.x);
    EXPECT_GE(comment.element->x + comment.element->width, comment.x);
    EXPECT_EQ(store.history().undoActionName(), "Add comment");
    ASSERT_TRUE(waitForPaint(GTK_WIDGET(canvas.gobj())));
    saveScreenshot(window, "comment-live-story-2-pin.png");

    // A PNG export renders the story elsewhere and leaves the canvas as it
    // was: the pin stays on the live story.
    auto pinShown = [&] {
        auto* view = frame();
        // A pin that is still in the map may be unmapped, transparent or without size, so its
        // presence alone does not prove that it can be seen.
        if (!view || !view->get_mapped() || view->commentPins().pins().size() != 1) return false;
        auto& pin = *view->commentPins().pins().begin()->second;
        return pin.get_mapped() && pin.get_opacity() > 0 && pin.get_width() > 0;
    };
    // Checked before the export too, so that a failure afterwards can be blamed on the export.
    ASSERT_TRUE(pinShown());
    GitShareButton* share = nullptr;
    for (auto* control : tab->shellViews()->stripControls())
        if (auto* button = dynamic_cast<GitShareButton*>(control)) share = button;
    ASSERT_TRUE(share);
    share->setPresented(true);
    ASSERT_TRUE(runMainLoopUntil([&] { return share->menu() && share->menu()->get_mapped(); }));
    auto press = [&](const std::string& label) {
        auto* button = findButton(*share->menu(), label);
        ASSERT_TRUE(button) << label;
        // Emits the signal directly, so the press does not depend on where the menu lies or on the
        // pointer.
        g_signal_emit_by_name(button->gobj(), "clicked");
    };
    ASSERT_NO_FATAL_FAILURE(press("Export\u2026"));
    // The save panel opens in the working folder.
    fs::path exports = home.root() / "exports";
    fs::create_directories(exports);
    // The working folder belongs to the whole process, so the old one is kept and put back as soon
    // as the panel is answered.
    fs::path previousFolder = fs::current_path();
    fs::current_path(exports);
    ASSERT_NO_FATAL_FAILURE(press("Save PNG\u2026"));
    // EXPECT instead of ASSERT lets the next line restore the folder even if the panel could not
    // be answered.
    EXPECT_TRUE(answerFilePanel("story.png"));
    fs::current_path(previousFolder);
    ASSERT_TRUE(runMainLoopUntil([&] { return fs::exists(exports / "story.png"); }, 90s))
        << "the export never finished";
    share->setPresented(false);
    ASSERT_TRUE(waitForPaint(GTK_WIDGET(canvas.gobj())));
    saveScreenshot(window, "comment-live-story-3-after-export.png");
    EXPECT_TRUE(pinShown()) << "the export took the pin off the canvas";

    // One undo is enough to remove the comment, so the export has added no step of its own to the
    // history.
    store.undo();
    ASSERT_TRUE(runMainLoopUntil([&] { return model.comments().empty() && pins.pins().empty(); }));
}

} // namespace
} // namespace morvex::test
