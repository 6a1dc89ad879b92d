/*
 * Follows images from raw bytes, dropped files or a remote address to where they end up: a new
 * item on the canvas, an insert command for a frame's page, or an error. Imports finish later, so
 * a test starts one and then pumps the queue and the GLib main context until the expected effect
 * shows. Placement is checked with exact numbers, which depend on the canvas's y axis pointing up
 * while a frame's page measures downwards.
 */
#include "document/CanvasNodeAccessors.h"
#include "platform/AtomicFile.h"
#include "store/RemoteImageImport.h"
#include "tests/store/StoreFixture.h"
#include "tests/support/ImageFixtures.h"
#include "tests/support/LoopbackHttpServer.h"

#include <chrono>
#include <cstdlib>
#include <glib.h>
#include <thread>

namespace morvex::test {
namespace {

class AppStoreImageImportTest : public StoreTest {
  protected:
    // The import runs on a worker and answers through the queue.
    [[nodiscard]] bool settle(const std::function<bool()>& done,
                              std::chrono::milliseconds limit = std::chrono::seconds(30)) {
        auto deadline = std::chrono::steady_clock::now() + limit;
        // The main context gets a turn when the queue had nothing to run, and it is polled without
        // blocking so that the deadline is kept. The thread sleeps for a millisecond only when
        // both were idle, which leaves time to the worker without spinning.
        while (!done() && std::chrono::steady_clock::now() < deadline)
            if (queue.runPending() == 0 && !g_main_context_iteration(nullptr, false))
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        // Asked once more after the loop, so an effect that arrived just as the time ran out still
        // counts.
        return done();
    }

    // An image file of that pixel size in the test's home folder.
    std::filesystem::path imageFile(const std::string& name, int width, int height) {
        // The drop tests need real paths, since insertDroppedImageFiles takes files and not bytes.
        std::filesystem::path file = std::filesystem::path(std::getenv("HOME")) / name;
        EXPECT_TRUE(writeFileAtomically(file, encodedImage(width, height)));
        return file;
    }
};

TEST_F(AppStoreImageImportTest, AnImageLandsOnTheCanvasAtMost480PointsLongAsOneStep) {
    // The longer side is brought down to 480, a factor of 480 / 1200 = 0.4, and the height
    // follows: 600 × 0.4 = 240.
    store->insertImageData(encodedImage(1200, 600));
    ASSERT_TRUE(settle([&] { return model.items().size() == 1; }));
    auto image = model.items().front();
    EXPECT_EQ(image.title, "Image");
    EXPECT_EQ(image.width, 480);
    EXPECT_EQ(image.height, 240);
    EXPECT_EQ(image.canvasKind, HTMLCanvasKind::image);
    ASSERT_TRUE(htmlContent(image));
    EXPECT_NE(htmlContent(image)->html.find("<img "), std::string::npos);
    EXPECT_EQ(store->history().undoActionName(), "Insert image");
    EXPECT_EQ(view.selection, std::set<Uuid>{image.id});
    EXPECT_FALSE(store->inspectorCollapsed());
}

TEST_F(AppStoreImageImportTest, AnImageIsCentredOnWhatTheCanvasShows) {
    // The image is scaled to 480 by 240 before it is placed, so its origin is 500 - 240 = 260 and
    // 300 - 120 = 180. Using the original 1200 by 600 would put it at -100 and 0.
    view.center = CanvasPoint{500, 300};
    store->insertImageData(encodedImage(1200, 600));
    ASSERT_TRUE(settle([&] { return model.items().size() == 1; }));
    auto image = model.items().front();
    EXPECT_EQ(image.x, 260);
    EXPECT_EQ(image.y, 180);
    EXPECT_TRUE(view.reveals.empty()) << "already in view";
}

TEST_F(AppStoreImageImportTest, ASelectedFrameTakesTheImageIntoItsOwnPage) {
    addSelected(htmlItem("Frame"));
    store->insertImageData(encodedImage(300, 200));
    // Here the result is a command to the view and not a new item, so waiting for the model to
    // grow would never end well.
    ASSERT_TRUE(settle([&] { return !view.commands.empty(); }));
    EXPECT_EQ(view.commandActions(), std::vector<std::string>{"insert"});
    const auto& values = view.commands.front().values;
    EXPECT_EQ(values.at("kind"), "image");
    // Sizes travel as text with a decimal part. At 300 by 200 the image is below the limit of 480
    // and keeps its size.
    EXPECT_EQ(values.at("width"), "300.0");
    EXPECT_EQ(values.at("height"), "200.0");
    // The page refers to the image by a stored asset address and does not carry its bytes.
    EXPECT_TRUE(values.at("src").starts_with("morvex-asset://stored/"));
    EXPECT_EQ(model.items().size(), 1u) << "nothing new on the canvas";
}

TEST_F(AppStoreImageImportTest, WhatIsNotAnImageIsShownAndInsertsNothing) {
    store->insertImageData("plain words");
    ASSERT_TRUE(settle([&] { return !errors.empty(); }));
    EXPECT_NE(errors.front().find("couldn’t be read"), std::string::npos);
    // The same message has to reach both the error list and the editor session, and a failed
    // import must leave no step to undo.
    EXPECT_EQ(store->designEditorSession().error(), errors.front());
    EXPECT_TRUE(model.items().empty());
    EXPECT_FALSE(store->history().canUndo());
}

TEST_F(AppStoreImageImportTest, DroppedImagesLandCentredWhereDroppedEachALittleLowerRight) {
    // A selected frame elsewhere does not take a drop: the drop point decides.
    addSelected(htmlItem("Frame"));
    auto frame = model.items().front();
    // A thousand points to the right of the frame's edge, so no frame lies under the drop.
    CanvasPoint drop{frame.x + frame.width + 1000, frame.y};
    store->insertDroppedImageFiles({imageFile("first.png", 100, 50), imageFile("second.png", 100, 50)}, drop);
    ASSERT_TRUE(settle([&] { return model.items().size() == 3; }));
    std::set<std::pair<double, double>> centres;
    // Half of 100 by 50 is added to each origin to get the centre. The second file is expected 24
    // to the right and 24 less in y, which is lower because y grows upwards. A set is used, so the
    // order in which the two imports finish does not matter.
    for (const auto& item : model.items())
        if (item.canvasKind == HTMLCanvasKind::image) centres.insert({item.x + 50, item.y + 25});
    EXPECT_EQ(centres, (std::set<std::pair<double, double>>{{drop.x, drop.y}, {drop.x + 24, drop.y - 24}}));
    EXPECT_TRUE(view.commands.empty());
}

TEST_F(AppStoreImageImportTest, AnImageDroppedOnAFrameGoesIntoThatFramesPageWhereDropped) {
    auto frame = CanvasNode::make("Frame", 0, 0, 400, 300,
                                  HTMLArtboardContent{"<main></main>", false, "src/styles.css"});
    auto frameID = *model.add(frame, false);
    // The frame is 300 high with its origin at 0, so y = 200 on the canvas is 300 - 200 = 100
    // below its top. Taking off half of the 100 by 50 image gives x = 100 - 50 = 50 and y = 100 -
    // 25 = 75.
    store->insertDroppedImageFiles({imageFile("dropped.png", 100, 50)}, CanvasPoint{100, 200});
    ASSERT_TRUE(settle([&] { return !view.commands.empty(); }));
    ASSERT_EQ(view.commandActions(), std::vector<std::string>{"insert"});
    EXPECT_EQ(view.commands.front().itemID, frameID);
    const auto& values = view.commands.front().values;
    EXPECT_EQ(values.at("kind"), "image");
    // Centred on the point, measured from the frame's top-left corner downwards.
    EXPECT_EQ(values.at("x"), "50.0");
    EXPECT_EQ(values.at("y"), "75.0");
    EXPECT_EQ(values.at("atRoot"), "true");
    // The frame was not selected before the drop; taking the image selects it.
    EXPECT_EQ(view.selection, std::set<Uuid>{frameID});
    EXPECT_EQ(model.items().size(), 1u);
}

TEST_F(AppStoreImageImportTest, ARemoteImageIsAnsweredOnTheMainLoopWhileTheStoreLives) {
    LoopbackHttpServer server;
    server.route("/logo.png", {.contentType = "image/png", .body = encodedImage(30, 20)});
    std::optional<Result<ImportedImage>> answer;
    store->importRemoteImage(server.baseURL() + "/logo.png",
                             [&](Result<ImportedImage> image) { answer = image; });
    ASSERT_TRUE(settle([&] { return answer.has_value(); }));
    // An import that failed also sets the answer, so success is checked before the size is read.
    ASSERT_TRUE(answer->has_value()) << answer->error().message;
    EXPECT_EQ((*answer)->width, 30);
    EXPECT_EQ((*answer)->height, 20);

    bool called = false;
    store->importRemoteImage(server.baseURL() + "/logo.png", [&](Result<ImportedImage>) { called = true; });
    // The store goes away right after the request, before the queue or the main context has had a
    // turn to deliver the answer. The wait that follows is meant to run out: its two seconds give
    // a late answer the chance to show itself, which is why its result is ignored.
    store.reset();
    (void)settle([&] { return called; }, std::chrono::seconds(2));
    EXPECT_FALSE(called) << "a closed tab hears nothing";
}

} // namespace
} // namespace morvex::test
