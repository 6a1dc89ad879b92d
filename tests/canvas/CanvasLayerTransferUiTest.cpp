/*
 * Moves one layer between two HTML frames in a real GTK window, where the receiving frame has no
 * mounted view when the move begins. The fixture's hooks turn canvas callbacks into plain data:
 * the source's layers, the names of edits and the error texts. The test selects the source to get
 * its layers reported, finds one by its text, starts the move, and turns the main loop until an
 * edit or an error arrives and the transfer is over. The stored markup of both nodes is compared
 * after that.
 */
#include "canvas/CanvasFrameView.h"
#include "canvas/CanvasViewCore.h"
#include "document/CanvasNodeAccessors.h"
#include "platform/GLibMainQueue.h"
#include "preview/PreviewFrameView.h"
#include "tests/canvas/CanvasWindow.h"
#include "tests/support/TempHome.h"
#include "tests/support/ui/MainLoopWait.h"
#include "tests/support/ui/WebViewWindow.h"

#include <gtest/gtest.h>

namespace morvex::test {
namespace {

constexpr const char* kSourcePage =
    R"html(<!DOCTYPE html><html><head><style>body{margin:0;font:16px sans-serif}</style></head>
<body><main style="padding:16px"><h1 style="margin:0">Pricing</h1>
<p style="margin:0;color:rgb(200, 0, 0)">Limited offer</p></main></body></html>)html";

constexpr const char* kDestinationPage =
    R"html(<!DOCTYPE html><html><head><style>body{margin:0;font:16px sans-serif}</style></head>
<body><main style="padding:16px"><h2 style="margin:0">Checkout</h2></main></body></html>)html";

// A real canvas with a live source frame and a destination far out of
// sight, so the destination's page is loaded out of sight for the move.
class CanvasLayerTransferUiTest : public testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(initGtk()) << "no display: UI tests run under xvfb-run";
        canvasWindow = std::make_unique<CanvasWindow>();
        ASSERT_TRUE(canvasWindow->waitUntilShown());
        // Set before any node is added, so a view mounted by an add comes from this factory.
        canvasWindow->canvas().setFrameViewFactory(previewFrameViewFactory(queue));
        auto& hooks = canvasWindow->canvas().hooks;
        hooks.onDocumentEdit = [this](const CanvasEditSnapshot&, const std::string& name) {
            undoSteps.push_back(name);
        };
        hooks.onDesignEditorSnapshot = [this](const Uuid& id, const DesignEditorSnapshot& snapshot) {
            // Snapshots of other frames are dropped, and each new one of the source replaces the
            // previous list.
            if (id == source) sourceLayers = snapshot.layers;
        };
        hooks.onDesignEditorError = [this](const Uuid&, const std::string& message) {
            errors.push_back(message);
        };
        source = *model().add(CanvasNode::make("Pricing", 40, 40, 480, 360,
                                               HTMLArtboardContent{kSourcePage, false, "src/styles.css"}),
                              false);
        // The source covers 40 to 520 across and 40 to 400 down, so at 20000 by 20000 this frame
        // shares no view with it.
        destination =
            *model().add(CanvasNode::make("Checkout", 20000, 20000, 480, 360,
                                          HTMLArtboardContent{kDestinationPage, false, "src/styles.css"}),
                         false);
    }

    CanvasModel& model() { return canvasWindow->model(); }
    CanvasViewCore& core() { return canvasWindow->canvas().core(); }
    // Gives an empty string for an unknown id. A known id must belong to an HTML node, because its
    // content is dereferenced directly.
    std::string html(const Uuid& id) {
        for (const auto& item : model().allItems())
            if (item.id == id) return htmlContent(item)->html;
        return {};
    }
    // The first layer whose name contains the text wins. The result is empty until a snapshot has
    // brought such a layer, which lets the test use it as a wait condition.
    std::optional<std::string> layerNamed(const std::string& text) const {
        for (const auto& layer : sourceLayers)
            if (layer.name.find(text) != std::string::npos) return layer.id;
        return std::nullopt;
    }

    TempHome home;
    GLibMainQueue queue;
    std::unique_ptr<CanvasWindow> canvasWindow;
    Uuid source;
    Uuid destination;
    std::vector<DesignEditorLayer> sourceLayers;
    std::vector<std::string> undoSteps;
    std::vector<std::string> errors;
};

TEST_F(CanvasLayerTransferUiTest, ALayerMovedIntoAFrameOutOfSightLandsInItsPageInOneStep) {
    core().select(source, false);
    ASSERT_TRUE(runMainLoopUntil([&] { return layerNamed("Limited offer").has_value(); }));
    ASSERT_EQ(core().artboards().count(destination), 0u) << "the destination is not on screen";

    ASSERT_TRUE(core().moveLayerFromSidebar(*layerNamed("Limited offer"), source, destination));
    // Either outcome ends the wait, so a failed move shows its message at once instead of using up
    // the 30 seconds.
    ASSERT_TRUE(
        runMainLoopUntil([&] { return !undoSteps.empty() || !errors.empty(); }, std::chrono::seconds(30)));
    ASSERT_TRUE(runMainLoopUntil([&] { return !core().transferInProgress(); }));

    // The streamed text is evaluated only on failure, so front() is not called on an empty list.
    EXPECT_TRUE(errors.empty()) << errors.front();
    // Two nodes change, yet the move must be one step to undo.
    EXPECT_EQ(undoSteps.size(), 1u);
    EXPECT_NE(html(destination).find("Limited offer"), std::string::npos) << html(destination);
    EXPECT_NE(html(destination).find("Checkout"), std::string::npos) << "the page keeps what it had";
    EXPECT_EQ(html(source).find("Limited offer"), std::string::npos) << html(source);
    EXPECT_EQ(core().selectedNodeIDs(), std::set<Uuid>{destination})
        << "the frame that took the layer is selected";
}

} // namespace
} // namespace morvex::test
