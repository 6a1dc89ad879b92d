/*
 * Checks where a new HTML frame goes when it is inserted from the store. With a frame selected,
 * the request becomes a command to that frame's page; otherwise an item is added to the canvas,
 * centred on the view if its centre is known. A paused file stops both ways.
 */
#include "document/CanvasNodeAccessors.h"
#include "tests/store/StoreFixture.h"

namespace morvex::test {
namespace {

using AppStoreFrameInsertionTest = StoreTest;

TEST_F(AppStoreFrameInsertionTest, ANewFrameLandsCentredOnWhatTheCanvasShowsAsOneSelectedStep) {
    view.center = CanvasPoint{500, 300};
    store->insertHTMLFrameElement(HTMLFrameElement::Kind::frame);
    ASSERT_EQ(model.items().size(), 1u);
    auto frame = model.items().front();
    EXPECT_EQ(frame.title, "Frame");
    EXPECT_EQ(frame.canvasKind, HTMLCanvasKind::frame);
    // The frame is 240 by 180, so its corner lies half of that before the centre: 500 - 120 = 380
    // and 300 - 90 = 210.
    EXPECT_EQ((CanvasRect{frame.x, frame.y, frame.width, frame.height}), (CanvasRect{380, 210, 240, 180}));
    ASSERT_TRUE(htmlContent(frame));
    EXPECT_NE(htmlContent(frame)->html.find("#FFFFFF"), std::string::npos);
    EXPECT_EQ(view.selection, std::set<Uuid>{frame.id});
    EXPECT_TRUE(view.reveals.empty()) << "already in view";
    store->undo();
    EXPECT_TRUE(model.items().empty());
}

TEST_F(AppStoreFrameInsertionTest, WithoutAViewSizeTheFrameTakesTheNextFreePlaceAndIsRevealed) {
    // No centre was set on the view, so the place may be out of sight and the frame has to be
    // revealed.
    store->insertHTMLFrameElement(HTMLFrameElement::Kind::frame);
    ASSERT_EQ(model.items().size(), 1u);
    ASSERT_EQ(view.reveals.size(), 1u);
    EXPECT_EQ(view.reveals.front().ids, std::vector<Uuid>{model.items().front().id});
}

TEST_F(AppStoreFrameInsertionTest, ASelectedFrameTakesTheNewFrameIntoItsOwnPage) {
    addSelected(htmlItem("Page"));
    store->insertHTMLFrameElement(HTMLFrameElement::Kind::frame);
    EXPECT_EQ(view.commandActions(), std::vector<std::string>{"insert"});
    ASSERT_FALSE(view.commands.empty());
    const auto& values = view.commands.front().values;
    EXPECT_EQ(values.at("kind"), "frame");
    // Command values travel as text, so the size is compared with its decimal and not as a number.
    EXPECT_EQ(values.at("width"), "240.0");
    EXPECT_EQ(values.at("height"), "180.0");
    EXPECT_EQ(model.items().size(), 1u) << "nothing new on the canvas";
}

TEST_F(AppStoreFrameInsertionTest, NothingIsInsertedWhileTheFileIsInQuestion) {
    model.fileSync().pause(DocumentFileSync::State::conflict);
    store->insertHTMLFrameElement(HTMLFrameElement::Kind::frame);
    EXPECT_TRUE(model.items().empty());
    EXPECT_TRUE(view.commands.empty());
    EXPECT_FALSE(store->history().canUndo());
}

} // namespace
} // namespace morvex::test
