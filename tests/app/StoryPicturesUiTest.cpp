#include "canvas/CanvasStillView.h"
#include "canvas/ThumbnailKey.h"
#include "document/CanvasNodeAccessors.h"
#include "preview/PreviewFrameView.h"
#include "preview/PreviewFrameViewCore.h"
#include "preview/PreviewSnapshotImages.h"
#include "preview/PreviewSnapshotStore.h"
#include "preview/TextureImage.h"
#include "tests/app/AppTestSupport.h"
#include "tests/app/EmptyCanvasWindowTest.h"
#include "tests/support/LoopbackHttpServer.h"
#include "tests/support/ui/MainLoopWait.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <vector>

namespace morvex::test {
namespace {

namespace fs = std::filesystem;

constexpr const char* kIndex =
    R"({"v":5,"entries":{)"
    R"("colours--green":{"id":"colours--green","title":"Colours","name":"Green","type":"story"},)"
    R"("colours--loop":{"id":"colours--loop","title":"Colours","name":"Loop","type":"story"},)"
    R"("colours--red":{"id":"colours--red","title":"Colours","name":"Red","type":"story"}}})";

// A stand-in for Storybook's preview frame whose story fills the page with
// the colour its id names, and announces the render as Storybook does. The
// loop story then never returns from its script, as one that sets its state
// on every render does, and holds its web process for good.
constexpr const char* kColourStory = R"html(<!doctype html>
<html><body style="margin:0">
<div id="storybook-root"><div id="fill" style="width:100vw;height:100vh"></div></div>
<script>
  const handlers = {};
  const id = new URLSearchParams(location.search).get('id');
  const preview = {
    channel: {
      on(name, handler) { (handlers[name] ||= []).push(handler); },
      emit(name, payload) { for (const handler of handlers[name] || []) handler(payload); },
    },
    currentRender: { phase: 'rendering', story: { id, argTypes: {} } },
    storyStoreValue: { storyIndex: { entries: { [id]: { id } } } },
  };
  window.__STORYBOOK_PREVIEW__ = preview;
  document.getElementById('fill').style.background = id === 'colours--red' ? 'rgb(220,0,0)' : 'rgb(0,200,0)';
  window.addEventListener('load', () => setTimeout(() => {
    preview.currentRender.phase = 'completed';
    preview.channel.emit('storyRendered');
    if (id === 'colours--loop') setTimeout(() => { for (;;) {} }, 50);
  }, 100));
</script>
</body></html>)html";

enum class Colour { none, green, red, other };

// The running application's tab over a stand-in Storybook on this computer:
// what every picture of a story artboard shows while the artboard changes.
class StoryPicturesUiTest : public EmptyCanvasWindowTest {
  protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(EmptyCanvasWindowTest::SetUp());
        m_storybook.route("/iframe.html", {.contentType = "text/html", .body = kColourStory});
        m_storybook.route("/index.json", {.body = kIndex});
        store().applyCatalog(kIndex);
    }

    Uuid addStory(const std::string& storyID, double x = 0) {
        auto id =
            model().add(CanvasNode::make(storyID, x, 0, 320, 200,
                                         StoryArtboardContent{m_storybook.baseURL(), storyID, {}, {}, {}}),
                        false);
        EXPECT_TRUE(id);
        return id.value_or(Uuid());
    }
    // With a frame far away, so that at the fitted zoom the story is small
    // enough to be drawn as a still, as on a canvas of many artboards.
    void fitBesideAFarFrame() {
        (void)model().add(CanvasNode::make("Far", 4000, 2500, 320, 200, HTMLArtboardContent{"<main></main>"}),
                          false);
        core().fitAll();
    }
    std::optional<CanvasNode> item(const Uuid& id) {
        for (const auto& node : model().items())
            if (node.id == id) return node;
        return std::nullopt;
    }
    static Colour colourOf(const std::shared_ptr<const StillImage>& image) {
        GdkTexture* texture = image ? TextureImage::textureOf(image) : nullptr;
        if (!texture) return Colour::none;
        int width = gdk_texture_get_width(texture), height = gdk_texture_get_height(texture);
        std::vector<std::uint8_t> pixels(static_cast<std::size_t>(width) * height * 4);
        gdk_texture_download(texture, pixels.data(), static_cast<gsize>(width) * 4);
        // Native-endian premultiplied ARGB: blue, green, red, alpha in memory.
        auto at = (static_cast<std::size_t>(height / 2) * width + width / 2) * 4;
        int red = pixels[at + 2], green = pixels[at + 1];
        if (red > 180 && green < 60) return Colour::red;
        if (green > 160 && red < 60) return Colour::green;
        return Colour::other;
    }
    // The still's picture and the live view's last good picture, where there are any.
    std::vector<Colour> pictures(const Uuid& id) {
        std::vector<Colour> shown;
        if (auto still = core().thumbnails().find(id); still != core().thumbnails().end())
            shown.push_back(colourOf(still->second->storedImage()));
        if (auto mounted = core().artboards().find(id); mounted != core().artboards().end())
            if (auto* view = dynamic_cast<PreviewFrameView*>(mounted->second.get()))
                shown.push_back(colourOf(view->core().lastGoodImage()));
        return shown;
    }
    bool stillShows(const Uuid& id, Colour colour) {
        auto still = core().thumbnails().find(id);
        return still != core().thumbnails().end() && colourOf(still->second->storedImage()) == colour;
    }
    // The item's live view, while it has one that is not a capture.
    PreviewFrameViewCore* liveView(const Uuid& id) {
        auto mounted = core().artboards().find(id);
        if (mounted == core().artboards().end() || mounted->second->isSnapshotWorker()) return nullptr;
        auto* view = dynamic_cast<PreviewFrameView*>(mounted->second.get());
        return view ? &view->core() : nullptr;
    }
    bool stillFailed(const Uuid& id) {
        auto still = core().thumbnails().find(id);
        return still != core().thumbnails().end() && still->second->isFailed();
    }
    // The item's pictures in the snapshot store's folder of this document.
    std::vector<fs::path> storedPictures(const Uuid& id) {
        PreviewSnapshotImages::waitForWrites();
        std::vector<fs::path> found;
        std::error_code error;
        for (const auto& entry :
             fs::directory_iterator(PreviewSnapshotStore::documentFolder(model().documentID()), error))
            if (entry.path().filename().string().starts_with(id.toString()) &&
                entry.path().extension() == ".preview")
                found.push_back(entry.path());
        return found;
    }

    LoopbackHttpServer m_storybook;
};

TEST_F(StoryPicturesUiTest, ThePlusButtonWithAStorySelectedPlacesTheNewStoryBesideIt) {
    Uuid green = addStory("colours--green");
    canvas().select(green, true);
    ASSERT_TRUE(runMainLoopUntil([&] { return store().selectedItemID() == green; }));
    auto before = item(green);

    // What the story row's plus button calls, with the story the row shows.
    store().applyCatalog(kIndex);
    const auto& stories = store().catalog().storiesByID;
    ASSERT_TRUE(stories.contains("colours--red"));
    store().addStory(stories.at("colours--red"));

    std::optional<Uuid> added;
    for (const auto& node : model().items())
        if (node.id != green) added = node.id;
    ASSERT_TRUE(added) << "the plus button always shows something: here a new artboard";
    EXPECT_EQ(storyContent(*item(*added))->storyID, "colours--red");
    EXPECT_EQ(store().selectedItemID(), added);
    EXPECT_EQ(item(green)->designEdits, before->designEdits) << "nothing went into the selected story";
    EXPECT_EQ(item(green)->content, before->content);
    fitBesideAFarFrame();
    EXPECT_TRUE(runMainLoopUntil([&] {
        auto shown = pictures(*added);
        return !shown.empty() && shown.front() == Colour::red;
    })) << "the new artboard renders its story";
}

TEST_F(StoryPicturesUiTest, AfterAReplacementAndItsUndoNoPictureOfTheItemShowsTheStoryItNoLongerHolds) {
    Uuid id = addStory("colours--green");
    fitBesideAFarFrame();
    ASSERT_TRUE(runMainLoopUntil([&] { return stillShows(id, Colour::green); }, std::chrono::seconds(60)));

    store().replaceStory(id, "colours--red");
    ASSERT_EQ(storyContent(*item(id))->storyID, "colours--red");
    canvas().select(std::nullopt, true);
    bool sawGreen = false;
    ASSERT_TRUE(runMainLoopUntil(
        [&] {
            for (Colour shown : pictures(id))
                sawGreen = sawGreen || shown == Colour::green;
            return stillShows(id, Colour::red);
        },
        std::chrono::seconds(60)));
    EXPECT_FALSE(sawGreen) << "the replaced story's picture stayed on screen";

    store().undo();
    ASSERT_EQ(storyContent(*item(id))->storyID, "colours--green");
    canvas().select(std::nullopt, true);
    bool sawRed = false;
    ASSERT_TRUE(runMainLoopUntil(
        [&] {
            for (Colour shown : pictures(id))
                sawRed = sawRed || shown == Colour::red;
            return stillShows(id, Colour::green);
        },
        std::chrono::seconds(60)));
    EXPECT_FALSE(sawRed) << "the undone story's picture stayed on screen";

    // What a reload from disk finds for the item as it is now: its own
    // picture or none, never that of the story it held before.
    fs::path current =
        PreviewSnapshotStore::url(model().documentID(), id, storedPictureFingerprint(*item(id)));
    for (const auto& stored : storedPictures(id)) {
        if (stored == current) {
            EXPECT_EQ(colourOf(PreviewSnapshotImages::load(stored, 400)), Colour::green);
        }
    }
}

// A page editor's step taken back changes what a story draws without a new
// load: the still must not keep the picture of the edited page meanwhile.
TEST_F(StoryPicturesUiTest, AnUndoneDesignEditDropsThePictureOfTheEditedPage) {
    Uuid id = addStory("colours--green");
    fitBesideAFarFrame();
    const std::string plain = R"({"version":1,"nodes":[],"removed":[]})";
    const std::string edited =
        R"({"version":1,"nodes":[{"id":"design-root.div-0","tag":"DIV","styles":{"opacity":["0.5",""]}}],"removed":[]})";
    model().updateDesignEdits(id, plain);
    ASSERT_TRUE(runMainLoopUntil([&] { return stillShows(id, Colour::green); }, std::chrono::seconds(60)));
    auto still = core().thumbnails().find(id)->second;
    auto plainPicture = still->storedImage();

    model().updateDesignEdits(id, edited);
    store().recordDesignHistory(id, {.before = {.edits = plain}, .after = {.edits = edited}, .name = "Edit"});
    ASSERT_TRUE(runMainLoopUntil([&] { return still->storedImage() && still->storedImage() != plainPicture; },
                                 std::chrono::seconds(60)));
    auto editedPicture = still->storedImage();

    store().undo();
    ASSERT_EQ(item(id)->designEdits, plain);
    canvas().select(std::nullopt, true);
    bool sawEdited = false;
    ASSERT_TRUE(runMainLoopUntil(
        [&] {
            auto found = core().thumbnails().find(id);
            if (found == core().thumbnails().end()) return false;
            sawEdited = sawEdited || found->second->storedImage() == editedPicture;
            return found->second->storedImage() && found->second->storedImage() != editedPicture;
        },
        std::chrono::seconds(60)));
    EXPECT_FALSE(sawEdited) << "the still kept the edited page's picture after the undo";
}

// Drawn as stills side by side, a story that never returns from its script
// gives up its own still and holds back no other.
TEST_F(StoryPicturesUiTest, AStoryThatNeverYieldsFailsOnlyItsOwnStill) {
    Uuid looping = addStory("colours--loop");
    Uuid green = addStory("colours--green", 400);
    fitBesideAFarFrame();
    ASSERT_TRUE(runMainLoopUntil([&] { return stillFailed(looping) || stillFailed(green); },
                                 std::chrono::seconds(90)));
    ASSERT_TRUE(runMainLoopUntil([&] { return stillShows(green, Colour::green) || stillFailed(green); },
                                 std::chrono::seconds(90)));
    EXPECT_FALSE(stillFailed(green)) << "the healthy story's still failed too";
    EXPECT_TRUE(stillShows(green, Colour::green));
    EXPECT_TRUE(runMainLoopUntil([&] { return stillFailed(looping); }, std::chrono::seconds(60)));
}

// Live side by side in the document's web process, a selected story that
// never returns from its script is stopped with a notice, and the other
// renders all the same.
TEST_F(StoryPicturesUiTest, ALiveStoryThatNeverYieldsIsStoppedAndHoldsBackNoOther) {
    Uuid looping = addStory("colours--loop");
    Uuid green = addStory("colours--green", 400);
    canvas().select(looping, true);
    ASSERT_TRUE(runMainLoopUntil([&] { return liveView(looping) && liveView(green); }));
    auto noticeTitle = [&]() -> std::string {
        auto* view = liveView(looping);
        return view && view->displayedNotice() ? view->displayedNotice()->title : "";
    };
    ASSERT_TRUE(
        runMainLoopUntil([&] { return noticeTitle() == "Preview unavailable"; }, std::chrono::seconds(60)))
        << "the looping story shows " << noticeTitle();
    EXPECT_TRUE(liveView(looping)->displayedNotice()->action.has_value()) << "it can be retried";
    EXPECT_TRUE(runMainLoopUntil([&] { return liveView(green) && liveView(green)->presentation().isReady(); },
                                 std::chrono::seconds(60)))
        << "the healthy story never became ready beside it";
    EXPECT_EQ(noticeTitle(), "Preview unavailable") << "nothing loads it again until the person retries";

    // The notice's own button: the story loads again, apart, and is stopped again there.
    auto* card = dynamic_cast<Gtk::Widget*>(core().artboards().at(looping).get());
    ASSERT_NE(card, nullptr);
    auto* retry = findShown<Gtk::Button>(
        *card, [](Gtk::Button& button) { return button.get_label() == "Retry preview"; });
    ASSERT_NE(retry, nullptr);
    retry->activate();
    ASSERT_TRUE(runMainLoopUntil([&] { return noticeTitle() != "Preview unavailable"; }))
        << "the retry loaded nothing";
    EXPECT_TRUE(
        runMainLoopUntil([&] { return noticeTitle() == "Preview unavailable"; }, std::chrono::seconds(60)))
        << "the looping story shows " << noticeTitle() << " after its retry";
    EXPECT_TRUE(liveView(green)->presentation().isReady()) << "the retry held back the healthy story";
}

} // namespace
} // namespace morvex::test
