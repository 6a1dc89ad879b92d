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
    void SetUp() override { ASSERT_TRUE(initGtk()) << "no display: UI tests run under xvfb-run"; }

    std::optional<std::shared_ptr<const StillImage>> loadInBackground(const fs::path& snapshot, int limit) {
        return waitForCallback<std::shared_ptr<const StillImage>>(
            [&](auto done) { PreviewSnapshotImages::loadInBackground(snapshot, limit, done); });
    }

    TempHome m_home;
};

TEST_F(PreviewSnapshotImagesTest, APictureLoadsInTheBackgroundAtItsLimit) {
    fs::path snapshot = m_home.root() / "doc/item.preview";
    fs::create_directories(snapshot.parent_path());
    ASSERT_TRUE(writeFileAtomically(snapshot, *PreviewSnapshotCodec::encodePNG(greenBitmap(2400, 1800))));
    auto image = loadInBackground(snapshot, 640);
    ASSERT_TRUE(image);
    GdkTexture* texture = TextureImage::textureOf(*image);
    ASSERT_TRUE(texture);
    EXPECT_EQ(gdk_texture_get_width(texture), 640);
    EXPECT_EQ(gdk_texture_get_height(texture), 480);

    auto missing = loadInBackground(m_home.root() / "doc/missing.preview", 640);
    ASSERT_TRUE(missing) << "a missing picture answers too";
    EXPECT_EQ(*missing, nullptr);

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
    GdkTexture* texture = gdk_memory_texture_new(60, 40, GDK_MEMORY_DEFAULT, bytes, 240);
    g_bytes_unref(bytes);
    PreviewSnapshotImages::saveInBackground(std::make_shared<TextureImage>(texture), snapshot);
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
