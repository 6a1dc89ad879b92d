#include "document/CanvasNodeAccessors.h"
#include "tests/store/StoreFixture.h"
#include "tests/support/ImageFixtures.h"

#include <chrono>
#include <thread>

namespace morvex::test {
namespace {

class AppStoreImageImportTest : public StoreTest {
  protected:
    // The import runs on a worker and answers through the queue.
    [[nodiscard]] bool settle(const std::function<bool()>& done) {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!done() && std::chrono::steady_clock::now() < deadline)
            if (queue.runPending() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return done();
    }
};

TEST_F(AppStoreImageImportTest, AnImageLandsOnTheCanvasAtMost480PointsLongAsOneStep) {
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
    ASSERT_TRUE(settle([&] { return !view.commands.empty(); }));
    EXPECT_EQ(view.commandActions(), std::vector<std::string>{"insert"});
    const auto& values = view.commands.front().values;
    EXPECT_EQ(values.at("kind"), "image");
    EXPECT_EQ(values.at("width"), "300.0");
    EXPECT_EQ(values.at("height"), "200.0");
    EXPECT_TRUE(values.at("src").starts_with("morvex-asset://stored/"));
    EXPECT_EQ(model.items().size(), 1u) << "nothing new on the canvas";
}

TEST_F(AppStoreImageImportTest, WhatIsNotAnImageIsShownAndInsertsNothing) {
    store->insertImageData("plain words");
    ASSERT_TRUE(settle([&] { return !errors.empty(); }));
    EXPECT_NE(errors.front().find("couldn’t be read"), std::string::npos);
    EXPECT_EQ(store->designEditorSession().error, errors.front());
    EXPECT_TRUE(model.items().empty());
    EXPECT_FALSE(store->history().canUndo());
}

} // namespace
} // namespace morvex::test
