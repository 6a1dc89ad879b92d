/*
 * Checks editing on the canvas of a running window with real key presses, pointer moves and a file
 * drag. The fixture puts one frame in the middle of the canvas and fixes the camera at scale 1
 * without an offset, so the tests can work out pointer positions from the frame's own coordinates.
 * Canvas points have y growing upward while widgets have it growing downward, and pointAt is where
 * the two are converted. Input goes through m_pointer and comes back as events, so results are
 * awaited, and where nothing is expected to happen settleEditing lets time pass instead.
 */
#include "app/MorvexDocumentContext.h"
#include "canvas/CanvasView.h"
#include "canvas/CanvasViewCore.h"
#include "document/CanvasModel.h"
#include "platform/AtomicFile.h"
#include "preview/PreviewDesignEditorBridge.h"
#include "store/AppStore.h"
#include "tests/app/EmptyCanvasWindowTest.h"
#include "tests/canvas/XTestPointer.h"
#include "tests/support/ImageFixtures.h"
#include "tests/support/ui/MainLoopWait.h"

#include <X11/keysym.h>
#include <cmath>
#include <cstdlib>
#include <gtest/gtest.h>
#include <gtkmm.h>

namespace morvex::test {
namespace {

// The frame's rectangle is given by its lower left corner, as y grows upward.
CanvasNode editingFrame(const std::string& title, const CanvasRect& frame) {
    return CanvasNode::make(title, frame.x, frame.y, frame.width, frame.height,
                            HTMLArtboardContent{"<main></main>", false, "src/styles.css"});
}

// Lets the application handle what is already on its way, for `time`.
void settleEditing(std::chrono::milliseconds time = std::chrono::milliseconds(400)) {
    (void)runMainLoopUntil([] { return false; }, time);
}

// The running window, with one frame in the middle of the canvas and the
// camera mapping canvas points one to one onto view points.
class CanvasEditingUiTest : public EmptyCanvasWindowTest {
  protected:
    // The camera is set before the frame is added, and the frame counts as ready once its artboard
    // is mounted. Rounding keeps the points whole: a canvas of 1000 by 701 has its centre at 500,
    // 351, and the frame then spans 350 to 650 across and 251 to 451 upward.
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(EmptyCanvasWindowTest::SetUp());
        centre = {std::round(canvas().get_width() / 2.0), std::round(canvas().get_height() / 2.0)};
        core().setCamera(CanvasCamera{1, {0, 0}});
        core().syncArtboardFrames(false);
        frame = *model().add(editingFrame("Frame", {centre.x - 150, centre.y - 100, 300, 200}), false);
        ASSERT_TRUE(runMainLoopUntil([&] { return core().artboards().contains(frame); }));
    }

    // Moves the pointer to a view point (y up) of the canvas.
    bool pointAt(CanvasPoint view) {
        // Turns y over for the widget: on a canvas 700 high, a view point with y 20 is at widget y
        // 680.
        return m_pointer.moveTo(canvas(), view.x, canvas().get_height() - view.y);
    }
    // Holds the modifiers in the given order, taps the key and lets the modifiers go. The result
    // is true when all of these events were sent.
    bool tapWith(std::vector<unsigned long> modifiers, unsigned long key) {
        for (auto modifier : modifiers)
            if (!m_pointer.holdKey(modifier, true)) return false;
        bool tapped = m_pointer.tapKey(key);
        for (auto modifier : modifiers)
            tapped = m_pointer.holdKey(modifier, false) && tapped;
        return tapped;
    }
    // An empty string stands for a canvas without a cursor of its own, so it matches none of the
    // expected names.
    std::string canvasCursor() {
        auto cursor = canvas().get_cursor();
        return cursor ? std::string(cursor->get_name()) : std::string();
    }
    // Looked up by the frame's id in the mounted artboards. Null means that the frame is not
    // mounted or that its bridge is of another type.
    PreviewDesignEditorBridge* frameEditor() {
        auto mounted = core().artboards().find(frame);
        if (mounted == core().artboards().end()) return nullptr;
        return dynamic_cast<PreviewDesignEditorBridge*>(mounted->second->designEditorBridge());
    }

    CanvasPoint centre;
    Uuid frame;
};

TEST_F(CanvasEditingUiTest, EditKeysGoToTheFramesPageEditorWhileALayerInsideItIsSelected) {
    core().select(frame, true);
    canvas().grab_focus();
    ASSERT_TRUE(runMainLoopUntil([&] { return canvas().has_focus(); }));
    settleEditing();
    auto* editor = frameEditor();
    ASSERT_NE(editor, nullptr);
    // The history is compared with this starting count, since adding the frame may already have
    // left steps in it.
    auto steps = store().history().undoCount();

    // A layer of the frame's page is selected: Ctrl+D and Ctrl+Z are the page's.
    store().sendDesignEditorCommand("selectFirst");
    ASSERT_TRUE(runMainLoopUntil([&] { return editor->hasSelection(); }))
        << "the page selected its first layer";
    ASSERT_TRUE(tapWith({XK_Control_L}, XK_d));
    ASSERT_TRUE(runMainLoopUntil([&] { return store().history().undoCount() == steps + 1; }))
        << "the page's duplicate is one step of the document's history";
    ASSERT_TRUE(tapWith({XK_Control_L}, XK_z));
    ASSERT_TRUE(runMainLoopUntil([&] { return store().history().undoCount() == steps; }));
    EXPECT_TRUE(editor->hasSelection()) << "the page kept a layer selected throughout";
    // A duplicate made by the canvas would have added a second item. The later part of the test
    // sees exactly that, with the count going to 2.
    EXPECT_EQ(model().items().size(), 1u) << "the frame itself was not duplicated";

    // With no layer selected the same keys are the canvas's again.
    store().sendDesignEditorCommand("clear");
    ASSERT_TRUE(runMainLoopUntil([&] { return !editor->hasSelection(); }));
    ASSERT_TRUE(tapWith({XK_Control_L}, XK_d));
    ASSERT_TRUE(runMainLoopUntil([&] { return model().items().size() == 2; }));
    ASSERT_TRUE(tapWith({XK_Control_L}, XK_z));
    EXPECT_TRUE(runMainLoopUntil([&] { return model().items().size() == 1; }));
}

TEST_F(CanvasEditingUiTest, TheResizeCursorShowsOverASelectedFramesCornersAndEdgesOnly) {
    // Same rectangle as the frame made in SetUp. With y upward, content.y is the bottom edge, so
    // `y - 4` lies below the frame and `x + width + 4` to its right.
    const CanvasRect content{centre.x - 150, centre.y - 100, 300, 200};
    const CanvasPoint outsideCorner{content.x + content.width + 4, content.y - 4};
    const CanvasPoint outsideLeftEdge{content.x - 2, content.y + content.height / 2};
    const CanvasPoint middle{content.x + content.width / 2, content.y + content.height / 2};
    const CanvasPoint emptyCanvas{content.x - 120, content.y};

    // Unselected, a frame's corner is plain canvas.
    ASSERT_TRUE(pointAt(outsideCorner));
    settleEditing();
    // A cursor that must not appear cannot be awaited, so the check follows a fixed pause.
    EXPECT_NE(canvasCursor(), "se-resize");

    core().select(frame, true);
    struct Case {
        const char* name;
        CanvasPoint point;
        std::string cursor;
    };
    // Resize and default cursors alternate, so each case needs a change from the one before and
    // cannot pass on a leftover cursor.
    const Case cases[] = {
        {"bottom-right corner, just outside", outsideCorner, "se-resize"},
        {"middle of the frame", middle, "default"},
        {"left edge, just outside", outsideLeftEdge, "w-resize"},
        {"empty canvas", emptyCanvas, "default"},
    };
    for (const auto& item : cases) {
        SCOPED_TRACE(item.name);
        ASSERT_TRUE(pointAt(item.point));
        EXPECT_TRUE(runMainLoopUntil([&] { return canvasCursor() == item.cursor; })) << canvasCursor();
    }
}

// A real drag of a file, as the file manager starts one, from a small window
// of its own onto the canvas.
TEST_F(CanvasEditingUiTest, AnImageFileDroppedOnTheCanvasLandsCentredWhereItWasDropped) {
    // The image is 120 by 80, and the placed item is expected to take its size from these pixels.
    std::filesystem::path image = std::filesystem::path(std::getenv("HOME")) / "dropped.png";
    ASSERT_TRUE(writeFileAtomically(image, encodedImage(120, 80)));

    Gtk::Window source;
    Gtk::Label handle("Drag me");
    handle.set_size_request(120, 60);
    source.set_child(handle);
    auto drag = Gtk::DragSource::create();
    drag->set_actions(Gdk::DragAction::COPY);
    drag->signal_prepare().connect(
        [image](double, double) {
            // The list holds the reference to the file, and the file list keeps its own, so
            // g_slist_free_full can drop the first. The value then takes over the file list, the
            // provider copies the value, and the unset frees the local one.
            GFile* file = g_file_new_for_path(image.c_str());
            GSList* files = g_slist_append(nullptr, file);
            GdkFileList* list = gdk_file_list_new_from_list(files);
            g_slist_free_full(files, g_object_unref);
            GValue value = G_VALUE_INIT;
            g_value_init(&value, GDK_TYPE_FILE_LIST);
            g_value_take_boxed(&value, list);
            auto provider = Glib::wrap(gdk_content_provider_new_for_value(&value));
            g_value_unset(&value);
            return provider;
        },
        false);
    handle.add_controller(drag);
    source.present();
    // The pointer is moved relative to the label, which has a position and size only once it is
    // mapped and laid out.
    ASSERT_TRUE(runMainLoopUntil([&] { return handle.get_mapped() && handle.get_width() > 0; }));
    settleEditing();

    // Outside the frame, so the image lands on the canvas rather than in the frame's page.
    const CanvasPoint drop{centre.x - 300, centre.y};
    ASSERT_TRUE(m_pointer.moveTo(handle, 60, 30));
    ASSERT_TRUE(m_pointer.press());
    // A drag begins only after the pressed pointer has moved far enough. It goes from 60, 30 to
    // 100, 70 in steps of 10, with pauses for the source to handle the motion.
    for (int step = 1; step <= 4; ++step) {
        ASSERT_TRUE(m_pointer.moveTo(handle, 60 + 10 * step, 30 + 10 * step));
        settleEditing(std::chrono::milliseconds(50));
    }
    // Approaches the drop point in steps, from 120 right and 60 above, then 80 and 40, then 40 and
    // 20, to the point itself, so the canvas sees the drag move over it before the release.
    for (int step = 1; step <= 4; ++step) {
        ASSERT_TRUE(pointAt({drop.x + 40.0 * (4 - step), drop.y + 20.0 * (4 - step)}));
        settleEditing(std::chrono::milliseconds(80));
    }
    ASSERT_TRUE(m_pointer.release());

    ASSERT_TRUE(runMainLoopUntil([&] { return model().items().size() == 2; }, std::chrono::seconds(10)));
    // The frame from SetUp is the other item, so whatever has a different id is the dropped image.
    std::optional<CanvasNode> placed;
    for (const auto& item : model().items())
        if (item.id != frame) placed = item;
    ASSERT_TRUE(placed);
    EXPECT_EQ(placed->canvasKind, HTMLCanvasKind::image);
    EXPECT_EQ(placed->width, 120);
    EXPECT_EQ(placed->height, 80);
    // Half of 120 and half of 80 lead from the item's corner to its centre. One point of tolerance
    // allows for rounding of the pointer position.
    EXPECT_NEAR(placed->x + 60, drop.x, 1);
    EXPECT_NEAR(placed->y + 40, drop.y, 1);
    EXPECT_EQ(store().history().undoActionName(), "Insert image");
}

} // namespace
} // namespace morvex::test
