/*
 * Checks the loading, measuring and saving of snapshots as GDK textures in the background. The
 * tests write PNG files into a temporary folder, ask for them by item and fingerprint, and run the
 * main loop until the callbacks have delivered. Saving goes the other way: a texture is handed
 * over, the writes are waited for, and the file is loaded again to compare its pixels.
 */
#include "platform/AtomicFile.h"
#include "preview/PreviewSnapshotImages.h"
#include "preview/PreviewSnapshotStore.h"
#include "preview/TextureImage.h"
#include "tests/support/TempHome.h"
#include "tests/support/ui/MainLoopWait.h"
#include "tests/support/ui/WebViewWindow.h"

#include <gdk/gdk.h>
#include <gtest/gtest.h>

namespace morvex::test {
namespace {

namespace fs = std::filesystem;

SnapshotBitmap greenBitmap(int width, int height) {
    SnapshotBitmap bitmap{width, height, width * 4, {}, true};
    bitmap.pixels.resize(static_cast<std::size_t>(bitmap.stride) * height);
    for (std::size_t i = 0; i < bitmap.pixels.size(); i += 4) {
        bitmap.pixels[i + 1] = 200;
        bitmap.pixels[i + 3] = 255;
    }
    return bitmap;
}

class PreviewSnapshotImagesTest : public testing::Test {
  protected:
    // A fatal failure in SetUp keeps the test body from running, so no test touches GDK without a
    // display.
    void SetUp() override { ASSERT_TRUE(initGtk()) << "no display: UI tests run under xvfb-run"; }

    // Loads the requests as one batch and answers every picture found, in
    // the order they came, once the last request's picture has come.
    std::vector<std::pair<Uuid, std::shared_ptr<const StillImage>>>
    loadMany(const fs::path& folder, std::vector<StoredPictureRequest> requests) {
        // The callback holds its own share of the list, so a late answer still has somewhere to go
        // if the wait ends early. The last ID is copied before requests is moved from. Requests
        // must not be empty, and its last entry must be one that gets an answer, or the wait
        // cannot be met.
        auto found = std::make_shared<std::vector<std::pair<Uuid, std::shared_ptr<const StillImage>>>>();
        Uuid last = requests.back().itemID;
        PreviewSnapshotImages::loadManyInBackground(
            folder, std::move(requests), [found](const Uuid& id, std::shared_ptr<const StillImage> image) {
                found->emplace_back(id, image);
            });
        EXPECT_TRUE(runMainLoopUntil([&] { return !found->empty() && found->back().first == last; }));
        return *found;
    }

    TempHome m_home;
};

TEST_F(PreviewSnapshotImagesTest, PicturesLoadInTheBackgroundAtTheirLimitsAndMissingOnesAnswerNothing) {
    fs::path folder = m_home.root() / "doc";
    Uuid small = Uuid::random(), large = Uuid::random(), missing = Uuid::random(), changed = Uuid::random();
    fs::path snapshot = PreviewSnapshotStore::urlInFolder(folder, large, 1);
    fs::create_directories(folder);
    ASSERT_TRUE(writeFileAtomically(snapshot, *PreviewSnapshotCodec::encodePNG(greenBitmap(2400, 1800))));
    for (auto [item, fingerprint] : {std::pair{small, 2}, std::pair{changed, 3}})
        ASSERT_TRUE(writeFileAtomically(PreviewSnapshotStore::urlInFolder(folder, item, fingerprint),
                                        *PreviewSnapshotCodec::encodePNG(greenBitmap(100, 50))));

    // The picture of changed is stored under fingerprint 3 and asked for under 5, so it counts as
    // absent, like missing. The request for large comes last because loadMany waits for that
    // answer.
    auto found = loadMany(folder, {{small, 2, 640}, {missing, 4, 640}, {changed, 5, 640}, {large, 1, 640}});
    ASSERT_EQ(found.size(), 2u)
        << "neither the missing picture nor one of what an item held before is answered";
    EXPECT_EQ(found[0].first, small);
    auto width = [](const std::shared_ptr<const StillImage>& image) {
        GdkTexture* texture = TextureImage::textureOf(image);
        return texture ? gdk_texture_get_width(texture) : 0;
    };
    EXPECT_EQ(width(found[0].second), 100) << "a small picture is not enlarged";
    ASSERT_EQ(found[1].first, large);
    EXPECT_EQ(width(found[1].second), 640);
    EXPECT_EQ(gdk_texture_get_height(TextureImage::textureOf(found[1].second)), 480);

    // A folder that was never made answers nothing; the next batch still runs.
    bool answered = false;
    PreviewSnapshotImages::loadManyInBackground(m_home.root() / "never", {{large, 1, 640}},
                                                [&](const Uuid&, auto) { answered = true; });
    // This wait also runs the main loop, which gives a wrong answer from the batch above the
    // chance to arrive before answered is checked.
    EXPECT_EQ(loadMany(folder, {{large, 1, 64}}).size(), 1u);
    EXPECT_FALSE(answered);

    // Measuring differs from loading: a missing file still calls back, with 0. Comparing against
    // an optional tells that 0 apart from no value at all.
    auto size = [](const fs::path& path) {
        return waitForCallback<int>(
            [&](auto done) { PreviewSnapshotImages::pixelDimensionInBackground(path, done); });
    };
    EXPECT_EQ(size(snapshot), std::optional<int>(2400)) << "the stored size, not the loaded one";
    EXPECT_EQ(size(m_home.root() / "doc/missing.preview"), std::optional<int>(0));
}

TEST_F(PreviewSnapshotImagesTest, ASavedTextureReadsBackWithItsPixels) {
    fs::path snapshot = m_home.root() / "doc/item.preview";
    SnapshotBitmap bitmap = greenBitmap(60, 40);
    GBytes* bytes = g_bytes_new(bitmap.pixels.data(), bitmap.pixels.size());
    // The stride is 60 * 4 = 240 bytes. The texture keeps its own reference to the bytes, so the
    // test can drop its one right away.
    GdkTexture* texture = gdk_memory_texture_new(60, 40, GDK_MEMORY_DEFAULT, bytes, 240);
    g_bytes_unref(bytes);
    PreviewSnapshotImages::saveInBackground(std::make_shared<TextureImage>(texture), snapshot);
    // The save may still be running here, so from now on the texture lives by the reference the
    // TextureImage holds.
    g_object_unref(texture);
    PreviewSnapshotImages::waitForWrites();

    auto image = PreviewSnapshotImages::load(snapshot, 640);
    GdkTexture* read = TextureImage::textureOf(image);
    ASSERT_TRUE(read);
    EXPECT_EQ(gdk_texture_get_width(read), 60);
    std::vector<std::uint8_t> pixels(60 * 40 * 4);
    gdk_texture_download(read, pixels.data(), 240);
    EXPECT_EQ(pixels[1], 200);
    EXPECT_EQ(pixels[2], 0);
    EXPECT_EQ(pixels[3], 255);
}

} // namespace
} // namespace morvex::test
