/*
 * Checks what a selection leads to when it is exported as HTML: a request for a file name, an
 * error, or nothing at all. Frames go straight into the model, the selection is set on the view,
 * and the outcome is read from the names and errors collected during the test.
 */
#include "tests/store/StoreFixture.h"

namespace morvex::test {
namespace {

class AppStoreHTMLExportTest : public StoreTest {
  protected:
    Uuid addHTMLFrame(std::string title) {
        // A refused add gives back an empty id instead of failing here.
        auto id = model.add(
            CanvasNode::make(std::move(title), 0, 0, 100, 50, HTMLArtboardContent{.html = "<p/>"}), false);
        return id.value_or(Uuid());
    }
};

TEST_F(AppStoreHTMLExportTest, AsksWhereToWriteTheSelectionNamedAfterTheSelectedItem) {
    auto hero = addHTMLFrame("Home/Hero");
    auto other = addHTMLFrame("Other");

    store->exportCanvasSelection();
    EXPECT_TRUE(htmlExportNames.empty()) << "nothing selected, nothing asked";

    // The selected item is the one the inspector shows; the other is added beside it.
    view.select(hero, false);
    view.selection.insert(other);
    store->exportCanvasSelection();
    ASSERT_EQ(htmlExportNames.size(), 1u);
    // The slash in "Home/Hero" becomes a hyphen, so the title cannot be read as a folder and a
    // file.
    EXPECT_EQ(htmlExportNames[0], "Home-Hero.html");
    EXPECT_TRUE(errors.empty());
}

TEST_F(AppStoreHTMLExportTest, ALiveComponentInTheSelectionIsRefusedWithoutAPanel) {
    auto frame = addHTMLFrame("Frame");
    auto story = *model.add(CanvasNode::make("Button", 200, 0, 100, 50, StoryArtboardContent{}), false);
    // One story among the selected items is enough to refuse the whole export, even though the
    // frame beside it could be exported.
    view.setCanvasSelection({frame, story});
    store->exportCanvasSelection();
    EXPECT_TRUE(htmlExportNames.empty());
    EXPECT_EQ(errors, std::vector<std::string>{"Export the React source for live component compositions."});
}

} // namespace
} // namespace morvex::test
