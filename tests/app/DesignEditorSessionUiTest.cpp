/*
 * Drives one HTML frame in a running window from layer selection through a style edit to undo, and
 * checks that the tab's session, the stored document and the undo history agree. Commands go out
 * through the store; their effects come back later, so the test polls the session snapshot, the
 * frame's HTML and the history while the main loop runs. The frame must have its artboard before
 * it is selected, and its layers must be reported before a layer id can be sent.
 */
#include "document/CanvasNodeAccessors.h"
#include "tests/app/EmptyCanvasWindowTest.h"
#include "tests/support/ui/MainLoopWait.h"

#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>

namespace morvex::test {
namespace {

// The running window with one HTML frame whose page editor reports to the
// tab's session through the real bridge, canvas view and store.
class DesignEditorSessionUiTest : public EmptyCanvasWindowTest {
  protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(EmptyCanvasWindowTest::SetUp());
        // The frame's position is worked out in widget pixels, which needs scale 1 and no offset:
        // an 800 wide canvas gives x = 400 - 150 = 250, centring the 300 wide frame.
        core().setCamera(CanvasCamera{1, {0, 0}});
        double x = std::round(canvas().get_width() / 2.0) - 150;
        double y = std::round(canvas().get_height() / 2.0) - 100;
        frame = *model().add(CanvasNode::make("Frame", x, y, 300, 200,
                                              HTMLArtboardContent{"<main><h1>Title</h1></main>", false, ""}),
                             false);
        ASSERT_TRUE(runMainLoopUntil([&] { return core().artboards().contains(frame); }));
    }

    const DesignEditorSession& session() { return store().designEditorSession(); }
    // The page's heading layer, once the selected frame's page reported it.
    std::optional<std::string> headingLayer() {
        // The session may still describe another item, so the item id is compared before its
        // layers are searched.
        if (session().itemID() != frame || !session().snapshot()) return std::nullopt;
        const auto& layers = session().snapshot()->layers;
        auto heading =
            std::find_if(layers.begin(), layers.end(), [](const auto& layer) { return layer.tag == "h1"; });
        if (heading == layers.end()) return std::nullopt;
        return heading->id;
    }
    std::string frameHTML() {
        for (const auto& item : model().items())
            if (item.id == frame) return htmlContent(item) ? htmlContent(item)->html : "";
        return "";
    }

    Uuid frame;
};

TEST_F(DesignEditorSessionUiTest, APageEditReachesTheSessionTheDocumentAndTheTabsHistory) {
    core().select(frame, false);
    ASSERT_TRUE(runMainLoopUntil([&] { return headingLayer().has_value(); }))
        << "the selected frame's page never reported its layers";
    std::string heading = *headingLayer();

    store().sendDesignEditorCommand("select", {{"id", heading}});
    ASSERT_TRUE(runMainLoopUntil([&] {
        return session().snapshot() && session().snapshot()->selectedIDs == std::vector<std::string>{heading};
    }));
    ASSERT_TRUE(session().snapshot()->selection);
    EXPECT_EQ(session().snapshot()->selection->tag, "h1");
    EXPECT_FALSE(session().snapshot()->canUndo) << "the tab's history is still empty";

    store().sendDesignEditorCommand("styles", {{"color", "rgb(255, 0, 0)"}});
    // Both effects are awaited together, since neither the history step nor the saved HTML can be
    // assumed to arrive first.
    ASSERT_TRUE(runMainLoopUntil([&] {
        return store().history().undoActionName() == "Edit layer" &&
               frameHTML().find("rgb(255, 0, 0)") != std::string::npos;
    })) << "the edit became no step of the document's history, or never reached the document";
    EXPECT_TRUE(runMainLoopUntil([&] { return session().snapshot()->canUndo; }));

    // Undo is proved by the colour leaving the HTML, and the same action name must then be offered
    // for redo.
    store().undo();
    EXPECT_TRUE(runMainLoopUntil([&] { return frameHTML().find("rgb(255, 0, 0)") == std::string::npos; }));
    EXPECT_EQ(store().history().redoActionName(), "Edit layer");
}

} // namespace
} // namespace morvex::test
