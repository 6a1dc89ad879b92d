/*
 * Drives preview frames with real pointer and key events and checks the effect in the model, the
 * frame view, the page and the pixels on screen. A test shows an item, turns a point of its
 * content into widget coordinates with onScreen(), sends input there and runs the main loop until
 * the effect appears, since the events come back through the X server later. Item positions have y
 * up and start at the bottom edge, while pointer and image positions have y down. Points must be
 * worked out again after the camera or the item has moved.
 */
#include "canvas/CanvasViewCore.h"
#include "document/CanvasModel.h"
#include "preview/PreviewFrameViewCore.h"
#include "tests/canvas/XTestPointer.h"
#include "tests/preview/PreviewCanvasFixture.h"
#include "tests/support/ui/MainLoopWait.h"
#include "tests/support/ui/PngImage.h"

#include <X11/keysym.h>
#include <gdkmm/clipboard.h>
#include <gtkmm/button.h>
#include <gtkmm/label.h>
#include <gtkmm/popovermenu.h>

namespace morvex::test {
namespace {

// White lets a pixel test tell the page from the canvas around it, which is not white beside an
// unselected frame.
constexpr const char* kPlainPage = R"html(<div style="width:100%;height:100%;background:white"></div>)html";

CanvasNode plainFrame() {
    return CanvasNode::make("Plain", 0, 0, 400, 300,
                            HTMLArtboardContent{kPlainPage, false, "src/styles.css"});
}

// The selection ring's accent, as the frame draws it.
constexpr int kAccent[3] = {53, 132, 228};

// Searches depth first, testing a child before its own descendants and never the root itself. A
// matcher that returns false every time makes it visit the whole tree, which the menu test uses to
// collect labels.
template <typename W> W* findChild(Gtk::Widget& root, const std::function<bool(W&)>& matches) {
    for (auto* child = root.get_first_child(); child; child = child->get_next_sibling()) {
        if (auto* typed = dynamic_cast<W*>(child); typed && matches(*typed)) return typed;
        if (auto* found = findChild<W>(*child, matches)) return found;
    }
    return nullptr;
}

// A live frame driven by a real pointer and keyboard through the X server.
class PreviewChromeTest : public PreviewCanvasTest {
  protected:
    void SetUp() override {
        PreviewCanvasTest::SetUp();
        // A failed ASSERT in the base SetUp only returns from that function, so without this check
        // the set-up would go on without a usable window.
        if (HasFatalFailure()) return;
        m_input = std::make_unique<XTestPointer>();
        if (!m_input->available()) GTEST_SKIP() << "no XTEST on this display";
    }

    // Adds the item, centres it at `zoom` and waits until its page is shown.
    Uuid show(const CanvasNode& item, double zoom) {
        Uuid id = add(item);
        canvas().core().focusPerformanceFrame(id, zoom);
        EXPECT_TRUE(waitUntilReady(id));
        return id;
    }

    // Returns a copy, so the values are those of the model at the time of the call; ask again
    // after a change.
    CanvasNode item(const Uuid& id) {
        for (auto& node : model().items())
            if (node.id == id) return node;
        throw std::runtime_error("no such item");
    }

    // A point of the item's content (canvas units from its top-left corner;
    // negative y lies in the title bar) in the canvas widget's coordinates.
    CanvasPoint onScreen(const Uuid& id, double x, double y) {
        CanvasNode node = item(id);
        CanvasRect rect = canvas().core().screenRect(node);
        // The screen rectangle is measured from the bottom of the canvas. With a height of 800, y
        // 100 and a rectangle 300 high, its top lies 800 - 100 - 300 = 400 below the widget's top.
        double top = canvas().get_height() - rect.y - rect.height;
        double zoom = canvas().core().camera().scale;
        // The title height is added unscaled while x and y grow with the zoom: at zoom 2, a y of
        // 10 lies 20 points below the title bar.
        return {rect.x + x * zoom, top + node.canvasTitleHeight() + y * zoom};
    }

    // Moves there by way of a neighbouring pixel, so that GTK looks again at
    // what lies under the pointer, as it does when a hand moves.
    void pointAt(CanvasPoint point) {
        ASSERT_TRUE(m_input->moveTo(canvas(), point.x + 1, point.y));
        ASSERT_TRUE(m_input->moveTo(canvas(), point.x, point.y));
    }

    // A failed ASSERT in this or the other void helpers leaves only the helper, and the calling
    // test goes on.
    void clickAt(CanvasPoint point) {
        pointAt(point);
        ASSERT_TRUE(m_input->click());
    }

    void clickWidget(Gtk::Widget& widget) {
        ASSERT_TRUE(m_input->moveTo(widget, widget.get_width() / 2.0 + 1, widget.get_height() / 2.0));
        ASSERT_TRUE(m_input->moveTo(widget, widget.get_width() / 2.0, widget.get_height() / 2.0));
        ASSERT_TRUE(m_input->click());
    }

    void selectByTitle(const Uuid& id) {
        // The middle of a 400 wide item's title bar, so that the click selects without touching
        // the content or a handle.
        clickAt(onScreen(id, 200, -16));
        ASSERT_TRUE(runMainLoopUntil([&] { return frame(id).isSelected(); }));
        ASSERT_TRUE(m_window->waitForFrame());
    }

    Gtk::Button& frameButton(const Uuid& id, const char* cssClass) {
        auto* button =
            findChild<Gtk::Button>(frame(id), [&](Gtk::Button& b) { return b.has_css_class(cssClass); });
        if (!button) throw std::runtime_error("the frame has no such button");
        return *button;
    }

    std::string clipboardText(const Uuid& id) {
        auto text = waitForCallback<std::string>([&](auto done) {
            auto clipboard = frame(id).get_clipboard();
            // Capturing the clipboard keeps it alive until the read ends. A failed read gives an
            // empty string, so the wait ends at once instead of running out.
            clipboard->read_text_async([clipboard, done](const Glib::RefPtr<Gio::AsyncResult>& result) {
                try {
                    done(std::string(clipboard->read_text_finish(result)));
                } catch (const Glib::Error&) {
                    done(std::string());
                }
            });
        });
        return text.value_or("");
    }

    std::unique_ptr<XTestPointer> m_input;
};

TEST_F(PreviewChromeTest, DraggingTheTitleMovesTheItemByTheDragInCanvasUnits) {
    struct Case {
        double zoom;
        CanvasPoint drag;  // screen points, y down
        CanvasPoint moved; // canvas units, y up
    };
    // The expected move is the drag divided by the zoom, with y turned round: at zoom 0.5, 60
    // right and 40 down become 60 / 0.5 = 120 and -(40 / 0.5) = -80.
    const Case cases[] = {
        {1, {60, 40}, {60, -40}},
        {0.5, {60, 40}, {120, -80}},
        {2, {-60, 30}, {-30, -15}},
        // Within 2 points of the start: a click, not a move.
        {1, {1, 1}, {0, 0}},
    };
    Uuid id = show(plainFrame(), 1);
    for (const auto& test : cases) {
        SCOPED_TRACE(testing::Message()
                     << "zoom " << test.zoom << ", drag " << test.drag.x << ", " << test.drag.y);
        model().setNodeWorldFrame(id, {0, 0, 400, 300});
        // Deselecting first makes the selection checked below the work of this case's own press.
        canvas().core().select(std::nullopt, true);
        canvas().core().focusPerformanceFrame(id, test.zoom);
        ASSERT_TRUE(m_window->waitForFrame());

        CanvasPoint title = onScreen(id, 100, -12);
        pointAt(title);
        ASSERT_TRUE(m_input->press());
        ASSERT_TRUE(m_input->moveTo(canvas(), title.x + test.drag.x, title.y + test.drag.y));
        ASSERT_TRUE(m_input->release());
        // A frame also counts as not moving before the press has arrived, so the selection is
        // needed as the sign that it has.
        ASSERT_TRUE(runMainLoopUntil([&] {
            return !frame(id).isMovingOrResizing() && frame(id).isSelected();
        })) << "the press on the title selects";
        CanvasNode moved = item(id);
        EXPECT_DOUBLE_EQ(moved.x, test.moved.x);
        EXPECT_DOUBLE_EQ(moved.y, test.moved.y);
        EXPECT_EQ(moved.width, 400);
        EXPECT_EQ(moved.height, 300);
    }
    EXPECT_EQ(canvas().core().selectedID(), id);
    screenshot("chrome-title-drag.png");
}

TEST_F(PreviewChromeTest, ASelectedFrameShowsTheAccentRingAndItsCornerHandles) {
    Uuid id = show(plainFrame(), 1);
    // Just inside the content's left edge, and just outside its top-left corner.
    CanvasPoint ring = onScreen(id, 0.5, 150);
    CanvasPoint corner = onScreen(id, -2, -2);
    // Takes one image pixel per widget unit and cuts off the fraction, so a ring at x 100.5 is
    // read from column 100.
    auto at = [](const PngImage& image, CanvasPoint point) {
        return image.pixel(static_cast<int>(point.x), static_cast<int>(point.y));
    };
    auto quiet = screenshotShowing("chrome-unselected.png", [&](const PngImage& image) {
        return colourNear(at(image, ring), 209, 209, 209, 12);
    });
    ASSERT_TRUE(quiet) << "an unselected frame has a thin grey ring";
    // This also gives meaning to the later check: white at this point after the click comes from
    // the handle, not from what was there before.
    EXPECT_FALSE(colourNear(at(*quiet, corner), 255, 255, 255, 10)) << "and no handles";

    clickAt(onScreen(id, 200, 150));
    ASSERT_TRUE(runMainLoopUntil([&] { return canvas().core().selectedID() == id; }))
        << "a click in an HTML frame's content selects it";
    auto selected = screenshotShowing("chrome-selected.png", [&](const PngImage& image) {
        return colourNear(at(image, ring), kAccent[0], kAccent[1], kAccent[2], 12);
    });
    ASSERT_TRUE(selected) << "the selected frame's ring is the accent colour";
    EXPECT_TRUE(colourNear(at(*selected, corner), 255, 255, 255, 10)) << "its corner handle is drawn";
}

TEST_F(PreviewChromeTest, DraggingAHandleResizesTheItemAndThePageFollows) {
    struct Case {
        const char* name;
        CanvasPoint grab;               // content point, canvas units
        std::vector<CanvasPoint> steps; // screen points from the press, y down
        bool shift;
        CanvasRect expected; // canvas units, y up
    };
    // A dragged edge moves and the opposite one stays. From 400 by 300 at 0, 0, the top-left drag
    // by -20, -10 gives x -20, width 420 and height 310, with the bottom still at y 0; dragging
    // the bottom down 30 lowers y to -30. With Shift, width 600 is 1.5 times the old one, so the
    // height becomes 450, and half of the extra 150 goes below: y -75. In the last case -350
    // leaves a width of 50, while -450 would make it negative.
    const Case cases[] = {
        {"bottom-right corner", {398, 298}, {{40, 30}}, false, {0, -30, 440, 330}},
        {"bottom-right handle outside the frame", {403, 303}, {{40, 30}}, false, {0, -30, 440, 330}},
        {"top-left corner", {2, 2}, {{-20, -10}}, false, {-20, 0, 420, 310}},
        {"right edge", {398, 150}, {{50, 0}}, false, {0, 0, 450, 300}},
        {"bottom edge", {200, 299}, {{0, 20}}, false, {0, -20, 400, 320}},
        // Shift keeps the content's aspect ratio, centred on the old content.
        {"right edge with Shift", {398, 150}, {{200, 0}}, true, {0, -75, 600, 450}},
        // Past the opposite edge the drag is ignored: the last valid size stays.
        {"right edge past the left", {398, 150}, {{-350, 0}, {-450, 0}}, false, {0, 0, 50, 300}},
    };
    Uuid id = show(plainFrame(), 1);
    // The marker lives in the page's window object, so a reload during any case would lose it
    // before the check after the loop.
    evaluate(id, "window.marker = 'first load'; true");
    selectByTitle(id);
    int shot = 0;
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        model().setNodeWorldFrame(id, {0, 0, 400, 300});
        canvas().core().focusPerformanceFrame(id, 1);
        ASSERT_TRUE(runMainLoopUntil([&] { return frame(id).frame().width == 400; }));
        ASSERT_TRUE(m_window->waitForFrame());

        CanvasPoint grab = onScreen(id, test.grab.x, test.grab.y);
        // Shift goes down before the press and up after the release, so the whole drag, its end
        // included, happens with it held.
        if (test.shift) {
            ASSERT_TRUE(m_input->holdKey(XK_Shift_L, true));
        }
        pointAt(grab);
        ASSERT_TRUE(m_input->press());
        for (std::size_t step = 0; step < test.steps.size(); ++step) {
            // Motions sent in quick succession can be merged into one. In the last case the frame
            // would then see only the move to -450 and never take the width of 50 expected to
            // remain. The final step is not waited for here, as it may rightly change nothing.
            CanvasRect before = frame(id).frame();
            ASSERT_TRUE(m_input->moveTo(canvas(), grab.x + test.steps[step].x, grab.y + test.steps[step].y));
            // Every step but the last must reach the frame on its own.
            if (step + 1 < test.steps.size()) {
                ASSERT_TRUE(runMainLoopUntil([&] { return frame(id).frame() != before; }));
            }
        }
        ASSERT_TRUE(m_input->release());
        if (test.shift) {
            ASSERT_TRUE(m_input->holdKey(XK_Shift_L, false));
        }
        // Every case ends in another size.
        ASSERT_TRUE(runMainLoopUntil([&] { return item(id).width != 400 || item(id).height != 300; }));
        CanvasNode resized = item(id);
        EXPECT_EQ(resized.x, test.expected.x);
        EXPECT_EQ(resized.y, test.expected.y);
        EXPECT_EQ(resized.width, test.expected.width);
        EXPECT_EQ(resized.height, test.expected.height);
        EXPECT_FALSE(frame(id).isMovingOrResizing());
        // The page lays out some time after the view is resized, hence the polling. The JSON
        // comparison works by value, so the integer 440 equals the double 440.0.
        EXPECT_TRUE(runMainLoopUntil([&] { return evaluate(id, "innerWidth") == test.expected.width; }))
            << "the page lays out at the new width";
        // Inside the new corner, clear of its handle.
        CanvasPoint corner = onScreen(id, test.expected.width - 8, test.expected.height - 8);
        EXPECT_TRUE(screenshotShowing("chrome-resize-" + std::to_string(++shot) + ".png", [&](const PngImage&
                                                                                                  image) {
            return colourNear(image.pixel(static_cast<int>(corner.x), static_cast<int>(corner.y)), 255, 255,
                              255, 10);
        })) << "the page is drawn out to the new corner";
    }
    EXPECT_EQ(evaluate(id, "window.marker"), "first load") << "resizing never reloads the page";
}

TEST_F(PreviewChromeTest, ThePlaySwitchHandsTheKeyboardToThePageUntilEscape) {
    Uuid id = show(stubStory("stub--box"), 1);
    Uuid neighbour = show(stubStory("stub--box", 400, 300), 1);
    // Both items were added at the same place; x 600 puts this one 200 units beyond the first
    // one's right edge, so that there is a frame to the right to play next.
    model().setNodeWorldFrame(neighbour, {600, 0, 400, 300});
    // Showing the neighbour moved the camera to it, so the first item is centred again before its
    // content point is worked out.
    canvas().core().focusPerformanceFrame(id, 1);
    // Collects the name of each key the page sees. The script ends in true so that it has a plain
    // value to answer with.
    evaluate(id, "window.keys = ''; addEventListener('keydown', (e) => { window.keys += e.key; }); true");
    const CanvasPoint content = onScreen(id, 200, 150);
    auto paused = [&] { return evaluate(id, "document.documentElement.hasAttribute('data-morvex-paused')"); };

    // Paused: a click selects, and keys reach the canvas, never the page.
    clickAt(content);
    ASSERT_TRUE(runMainLoopUntil([&] { return canvas().core().selectedID() == id; }));
    double scale = canvas().core().camera().scale;
    ASSERT_TRUE(m_input->holdControl(true));
    ASSERT_TRUE(m_input->tapKey(XK_0));
    ASSERT_TRUE(m_input->holdControl(false));
    ASSERT_TRUE(runMainLoopUntil([&] { return canvas().core().camera().scale != scale; }))
        << "Ctrl-0 fits the canvas";
    // Read only after the canvas has acted on Ctrl-0, when a key that leaked to the page would
    // have been sent already.
    EXPECT_EQ(evaluate(id, "window.keys"), "");
    EXPECT_EQ(paused(), true);
    // Ctrl-0 changed the camera; going back to zoom 1 makes the content point from above valid
    // again for the next click.
    canvas().core().focusPerformanceFrame(id, 1);
    ASSERT_TRUE(m_window->waitForFrame());

    Gtk::Button& play = frameButton(id, "play");
    EXPECT_EQ(play.get_tooltip_text(), "Play interactive preview");
    clickWidget(play);
    ASSERT_TRUE(runMainLoopUntil([&] {
        return canvas().core().playingItemID() == id && frame(id).isPlaying();
    })) << "the play button plays the item";
    EXPECT_EQ(play.get_tooltip_text(), "Stop interactive preview (Esc)");
    // A failed script gives null, which is not equal to false, so only a real answer from the page
    // ends this wait.
    EXPECT_TRUE(runMainLoopUntil([&] { return paused() == false; })) << "the paused shield is gone";

    // Playing: the page takes the click and then the keyboard.
    clickAt(content);
    // The count is 1 after two clicks at this point, so the one made while paused never reached
    // the page.
    ASSERT_TRUE(runMainLoopUntil([&] { return evaluate(id, "window.clicks") == 1; }));
    // Keys go to whatever holds the focus, so typing must wait until the web view has it.
    ASSERT_TRUE(runMainLoopUntil([&] { return gtk_widget_is_focus(frame(id).webViewWidget()); }));
    ASSERT_TRUE(m_input->tapKey(XK_a));
    EXPECT_TRUE(runMainLoopUntil([&] { return evaluate(id, "window.keys") == "a"; }))
        << "typing reaches the page";
    screenshot("chrome-playing.png");

    // Ctrl-Right plays the next frame to the right, even from inside the page.
    ASSERT_TRUE(m_input->holdControl(true));
    ASSERT_TRUE(m_input->tapKey(XK_Right));
    ASSERT_TRUE(m_input->holdControl(false));
    ASSERT_TRUE(runMainLoopUntil([&] { return canvas().core().playingItemID() == neighbour; }));
    EXPECT_FALSE(frame(id).isPlaying());
    EXPECT_TRUE(frame(neighbour).isPlaying());
    // The letter a came from typing and Control from holding the key; had the page seen the arrow
    // too, ArrowRight would follow.
    EXPECT_EQ(evaluate(id, "window.keys"), "aControl") << "the page saw Control held, never the play key";
    EXPECT_FALSE(gtk_widget_is_focus(frame(id).webViewWidget()))
        << "a page no longer played lets go of the keyboard";

    // Escape stops playing; the keyboard is the canvas's again.
    ASSERT_TRUE(m_input->tapKey(XK_Escape));
    ASSERT_TRUE(runMainLoopUntil([&] { return !canvas().core().playingItemID(); })) << "Escape stops playing";
    EXPECT_FALSE(frame(neighbour).isPlaying());
    EXPECT_TRUE(runMainLoopUntil([&] { return paused() == true; })) << "the shield is back";
    EXPECT_FALSE(gtk_widget_is_focus(frame(neighbour).webViewWidget()));
    scale = canvas().core().camera().scale;
    // The letter goes out before Ctrl-0, so once the canvas has zoomed, the earlier key has been
    // dealt with as well and its absence from the page can be checked.
    ASSERT_TRUE(m_input->tapKey(XK_b));
    ASSERT_TRUE(m_input->holdControl(true));
    ASSERT_TRUE(m_input->tapKey(XK_0));
    ASSERT_TRUE(m_input->holdControl(false));
    ASSERT_TRUE(runMainLoopUntil([&] { return canvas().core().camera().scale != scale; }));
    EXPECT_EQ(evaluate(id, "window.keys"), "aControl") << "a stopped page gets no more keys";
    screenshot("chrome-stopped.png");
}

TEST_F(PreviewChromeTest, TheTitleIconsMenuAndTheCopyButtonPutLinksOnTheClipboard) {
    // The menu offers only what someone answers; here the canvas duplicates, nothing explores.
    canvas().hooks.onDuplicateRequested = [](const Uuid&) {};
    Uuid id = show(plainFrame(), 1);
    clickWidget(frameButton(id, "icon"));
    Gtk::PopoverMenu* menu = nullptr;
    // Looks for a mapped menu, because one that is in the widget tree but not open would match too
    // early.
    ASSERT_TRUE(runMainLoopUntil([&] {
        menu = findChild<Gtk::PopoverMenu>(frame(id), [](Gtk::PopoverMenu& m) { return m.get_mapped(); });
        return menu != nullptr;
    })) << "the title icon opens the frame's menu";
    EXPECT_EQ(canvas().core().selectedID(), id) << "opening the menu selects the item";
    std::vector<std::string> entries;
    // Returning false each time keeps the search going through the whole menu, so the labels are
    // gathered in tree order; hidden and empty ones are left out.
    findChild<Gtk::Label>(*menu, [&](Gtk::Label& label) {
        if (label.get_mapped() && !label.get_text().empty()) entries.push_back(label.get_text());
        return false;
    });
    EXPECT_EQ(entries, (std::vector<std::string>{"Copy link", "Duplicate"}));
    screenshot("chrome-menu.png");

    Gtk::Label* copyLink =
        findChild<Gtk::Label>(*menu, [](Gtk::Label& l) { return l.get_text() == "Copy link"; });
    ASSERT_TRUE(copyLink);
    clickWidget(*copyLink);
    // The menu closing shows that the click on the entry was handled before the clipboard is read.
    ASSERT_TRUE(runMainLoopUntil([&] { return !menu->get_mapped(); }));
    EXPECT_EQ(clipboardText(id),
              "morvex://document/" + model().documentID().toString() + "/artboard/" + id.toString());

    Gtk::Button& copyReference = frameButton(id, "copy");
    ASSERT_TRUE(copyReference.get_mapped()) << "the selected frame shows its copy button";
    clickWidget(copyReference);
    // The tooltip changes only for a while, and serves as the sign that the click has been
    // handled.
    ASSERT_TRUE(runMainLoopUntil([&] { return copyReference.get_tooltip_text() == "Reference copied"; }));
    auto reference = model().artboardReference(id);
    ASSERT_TRUE(reference);
    EXPECT_EQ(clipboardText(id), *reference);
    screenshot("chrome-reference-copied.png");
    // No further input is sent: the button has to go back to its first tooltip by itself.
    EXPECT_TRUE(runMainLoopUntil([&] {
        return copyReference.get_tooltip_text() == "Copy reference for your agent";
    })) << "the button returns to its normal state";
}

} // namespace
} // namespace morvex::test
