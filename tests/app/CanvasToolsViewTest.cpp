/*
 * Clicks the tool palette of a running app and checks that palette, store and canvas core agree on
 * the tool in use. A second test brings in images through the palette button, a menu command and
 * the clipboard, and checks the items and undo history that result. Its stages form a chain: each
 * one counts on the items and the redo step left by those before it, starting from the single item
 * the document is written with.
 */
#include "app/CanvasToolsView.h"

#include "app/AppShellView.h"
#include "app/MorvexDocumentContext.h"
#include "canvas/CanvasView.h"
#include "canvas/CanvasViewCore.h"
#include "document/CanvasModel.h"
#include "document/CanvasNodeAccessors.h"
#include "platform/AtomicFile.h"
#include "store/AppStore.h"
#include "tests/app/AppTestSupport.h"
#include "tests/canvas/XTestPointer.h"
#include "tests/support/ImageFixtures.h"
#include "tests/support/TempHome.h"
#include "tests/support/ui/MainLoopWait.h"

#include <gtest/gtest.h>
#include <gtkmm.h>

namespace morvex::test {
namespace {

namespace fs = std::filesystem;

// The highlight check walks this list, so a button is looked at only if its tool is in it.
constexpr CanvasTool kEveryTool[] = {CanvasTool::select, CanvasTool::text, CanvasTool::frame,
                                     CanvasTool::shape, CanvasTool::comment};

// The point comes from the widget's current size, so the widget has to be laid out first.
bool clickCentre(XTestPointer& pointer, Gtk::Widget& widget) {
    return pointer.moveTo(widget, widget.get_width() / 2.0, widget.get_height() / 2.0) && pointer.click();
}

class CanvasToolsViewTest : public testing::Test {
  protected:
    // Must stay above the document, which is written inside it while the fixture is being built.
    TempHome home;
    fs::path document = writeDocument(home.root() / "Tools.morvex", "Tools", {"Landing"});
};

TEST_F(CanvasToolsViewTest, AClickedToolBecomesTheCanvasToolAndTheHighlightFollowsTheStore) {
    RunningApp running({document});
    ASSERT_TRUE(running.waitUntilReady());
    auto tab = running.delegate().activeContext();
    AppStore& store = tab->store();
    auto& palette = tab->shell().toolPalette();
    running.delegate().documentWindow()->set_default_size(1400, 900);
    // The width is waited for as well as the mapping, because click points are worked out from the
    // allocated size.
    ASSERT_TRUE(runMainLoopUntil([&] { return palette.get_mapped() && palette.get_width() > 0; }));
    XTestPointer pointer;
    ASSERT_TRUE(pointer.available());

    // Each button says which tool it is; the comment tool also how to dictate.
    EXPECT_EQ(palette.toolButton(CanvasTool::comment).get_tooltip_text(),
              "Comment (C) \u00B7 Hold Ctrl over a frame to dictate a comment");
    EXPECT_EQ(palette.toolButton(CanvasTool::frame).get_tooltip_text(), "Frame (F)");

    // Expects one button to be highlighted and the others plain. Inserting an image is an action
    // and not a tool, so its button must stay plain throughout. It reads the state at once, so the
    // tool must have changed before the call.
    auto expectShown = [&](CanvasTool tool) {
        EXPECT_EQ(palette.shownTool(), tool);
        for (auto other : kEveryTool)
            EXPECT_EQ(palette.toolButton(other).has_css_class("active"), other == tool) << toString(other);
        EXPECT_FALSE(palette.insertImageButton().has_css_class("active"));
    };
    // Select comes twice at the end: the last click lands on a tool that is already active and
    // must leave it on, not switch it off.
    for (auto tool : {CanvasTool::text, CanvasTool::frame, CanvasTool::shape, CanvasTool::comment,
                      CanvasTool::select, CanvasTool::select}) {
        SCOPED_TRACE(toString(tool));
        ASSERT_TRUE(clickCentre(pointer, palette.toolButton(tool)));
        // Only the core is waited for. Once it has the tool, the store and the palette must
        // already show it too.
        ASSERT_TRUE(runMainLoopUntil([&] { return tab->canvasView().core().activeTool() == tool; }));
        EXPECT_EQ(store.activeTool(), tool);
        // Choosing another tool after the comment tool must also end comment mode, which the step
        // to select checks.
        EXPECT_EQ(tab->canvasView().core().commentMode(), tool == CanvasTool::comment);
        expectShown(tool);
    }

    // A tool chosen on the canvas itself, as its keys do, shows the same way.
    tab->canvasView().core().setTool(CanvasTool::shape);
    // The main loop does not run between setTool and these checks, so the store and the highlight
    // have to follow within that call.
    EXPECT_EQ(store.activeTool(), CanvasTool::shape);
    expectShown(CanvasTool::shape);
}

TEST_F(CanvasToolsViewTest, InsertImageFromThePaletteOrTheEditMenuPlacesOneImageAsOneStep) {
    auto picture = home.root() / "Wide.png";
    ASSERT_TRUE(writeFileAtomically(picture, encodedImage(1200, 600)));
    auto notAnImage = home.root() / "Notes.png";
    // The name ends like a picture's but the content is text, so only reading the file can reveal
    // that it is no image.
    ASSERT_TRUE(writeFileAtomically(notAnImage, "a shopping list"));

    RunningApp running({document});
    ASSERT_TRUE(running.waitUntilReady());
    auto tab = running.delegate().activeContext();
    AppStore& store = tab->store();
    CanvasModel& model = tab->model();
    auto& palette = tab->shell().toolPalette();
    running.delegate().documentWindow()->set_default_size(1400, 900);
    ASSERT_TRUE(runMainLoopUntil([&] { return palette.get_mapped() && palette.get_width() > 0; }));
    XTestPointer pointer;
    ASSERT_TRUE(pointer.available());

    ASSERT_TRUE(clickCentre(pointer, palette.insertImageButton()));
    ASSERT_TRUE(answerOpenPanel(picture));
    // The document brought one item, so a count of 2 means exactly one image was placed, and the
    // last item is that image.
    ASSERT_TRUE(runMainLoopUntil([&] { return model.items().size() == 2; }));
    auto image = model.items().back();
    EXPECT_EQ(image.title, "Image");
    // 1200 by 600 is scaled by 0.4 to 480 by 240, which keeps its 2 to 1 shape. The 300 by 200
    // picture pasted further down keeps its own size.
    EXPECT_EQ(image.width, 480);
    EXPECT_EQ(image.height, 240);
    EXPECT_EQ(image.canvasKind, HTMLCanvasKind::image);
    const auto* html = htmlContent(image);
    ASSERT_TRUE(html);
    // The image is an HTML item whose source names a stored asset, not the path of the chosen
    // file.
    EXPECT_NE(html->html.find("src=\"morvex-asset://stored/"), std::string::npos) << html->html;
    EXPECT_EQ(store.history().undoActionName(), "Insert image");
    EXPECT_EQ(tab->canvasView().core().selectedNodeIDs(), std::set<Uuid>{image.id});
    running.command("undo");
    EXPECT_EQ(model.items().size(), 1u);

    // The menu's entry asks the same way; what cannot be read is said and inserts nothing.
    running.command("insert-image");
    ASSERT_TRUE(answerOpenPanel(notAnImage));
    auto* alert = waitForAlert();
    ASSERT_TRUE(alert);
    EXPECT_NE(std::string(alert->property_text().get_value()).find("couldn’t be read"), std::string::npos);
    ASSERT_TRUE(answerAlert(*alert, "OK"));
    EXPECT_EQ(model.items().size(), 1u);
    // The undo above left a step to redo. Recording a new step would discard it, so its presence
    // shows that the refusal recorded none.
    EXPECT_TRUE(store.history().canRedo()) << "a refused image records no step";

    running.command("insert-image");
    ASSERT_TRUE(answerOpenPanel(std::nullopt));
    // A cancelled panel has nothing to wait for: give a late insertion its chance to show.
    (void)runMainLoopUntil([] { return false; }, std::chrono::milliseconds(300));
    EXPECT_EQ(model.items().size(), 1u);

    // A picture copied in another program is pasted through the same reader.
    auto png = encodedImage(300, 200);
    // Replaces the clipboard content with PNG bytes alone, so the paste has nothing but a picture
    // to take.
    Gdk::Display::get_default()->get_clipboard()->set_content(
        Gdk::ContentProvider::create("image/png", Glib::Bytes::create(png.data(), png.size())));
    tab->canvasView().core().select(std::nullopt, true);
    running.command("paste");
    // The first image was undone and the next two attempts added nothing, so the count goes from 1
    // to 2 here.
    ASSERT_TRUE(runMainLoopUntil([&] { return model.items().size() == 2; }));
    EXPECT_EQ(model.items().back().width, 300);
    EXPECT_EQ(model.items().back().height, 200);
    EXPECT_EQ(store.history().undoActionName(), "Insert image");
}

} // namespace
} // namespace morvex::test
