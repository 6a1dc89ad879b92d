/*
 * Runs the image importer on small made-up files and compares what it returns with what ends up in
 * the asset store. An accepted image must come back with its size, byte count and a name that
 * leads to the same bytes in the store, while a refused one must give a message or code and leave
 * the store empty. The tests go through real files in a temporary home, except for the orientation
 * cases, which pass the bytes directly. The rule for the size at insertion is plain arithmetic and
 * is tested without the fixture.
 */
#include "document/ImageImport.h"

#include "document/FrameAssets.h"
#include "platform/AtomicFile.h"
#include "tests/support/ImageFixtures.h"
#include "tests/support/TempHome.h"

#include <gtest/gtest.h>

using namespace morvex;
namespace fs = std::filesystem;

namespace {

constexpr std::string_view kUnreadableImageMessage =
    "This image couldn’t be read. Use a PNG, JPEG, WebP, GIF, TIFF, or HEIC image up to 100 megapixels.";

class ImageImportTest : public testing::Test {
  protected:
    test::TempHome home;

    fs::path write(const std::string& name, const std::string& bytes) {
        auto path = home.root() / name;
        EXPECT_TRUE(writeFileAtomically(path, bytes));
        return path;
    }
    // A storage folder that does not exist yet counts as zero files, because opening a
    // directory_iterator on a missing path would throw. The count is the distance to a
    // default-made iterator, which marks the end.
    std::size_t storedFiles() const {
        std::error_code ignored;
        if (!fs::exists(FrameAssetHandler::storage(), ignored)) return 0;
        return static_cast<std::size_t>(
            std::distance(fs::directory_iterator(FrameAssetHandler::storage()), {}));
    }
};

} // namespace

TEST_F(ImageImportTest, AnImageIsStoredUnderItsContentWithTheExtensionOfWhatItIs) {
    // A PNG that calls itself a JPEG is stored as what it is.
    auto file = write("photo.jpg", test::encodedImage(1200, 600));
    auto image = ImageImport::importImage(file);
    ASSERT_TRUE(image) << image.error().message;
    EXPECT_TRUE(image->name.ends_with(".png")) << image->name;
    EXPECT_EQ(image->source, std::string(FrameAssetHandler::kStoredPrefix) + image->name);
    EXPECT_EQ(image->width, 1200);
    EXPECT_EQ(image->height, 600);
    EXPECT_EQ(image->bytes, static_cast<std::int64_t>(fs::file_size(file)));
    // The store must hold the bytes of the file as they were, so an import that encoded the
    // picture anew would fail here.
    EXPECT_EQ(FrameAssetHandler::storedData(image->name).value(), readFile(file).value());

    // The same bytes imported twice must give the same name and still only one file, so a name may
    // not depend on the time or on a counter.
    auto again = ImageImport::importImage(file);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->name, image->name);
    EXPECT_EQ(storedFiles(), 1u);
}

TEST_F(ImageImportTest, RefusalsStoreNothingAndSayWhy) {
    struct Case {
        std::string name;
        std::string bytes;
        std::string message;
    };
    const std::string tooLarge = "Choose an image smaller than 50 MB.";
    // 10,000 × 10,001 is 100,010,000 pixels, just past the limit of 100 megapixels, while the size
    // limit test below has 10,000 × 10,000 accepted. Together they pin the boundary. An empty file
    // gets the message about size, not the one about an unreadable image.
    const std::vector<Case> cases = {
        {"empty", "", tooLarge},
        {"text named as an image", "just some words, not a picture at all",
         std::string(kUnreadableImageMessage)},
        {"a header claiming 10,000 × 10,001 pixels", test::pngClaimingSize(10'000, 10'001),
         std::string(kUnreadableImageMessage)},
        {"a header claiming no width", test::pngClaimingSize(0, 10), std::string(kUnreadableImageMessage)},
    };
    // Each round overwrites the same image.png. The store is counted only once, after the last
    // refusal, so a file left behind by any of the cases shows up there.
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        auto image = ImageImport::importImage(write("image.png", test.bytes));
        ASSERT_FALSE(image);
        EXPECT_EQ(image.error().message, test.message);
    }
    // A file URL of a tool names the file: one with a line break in its name is never read.
    auto named = write("pixel\n.png", test::pngClaimingSize(1, 1));
    // The error code, not the message, tells this refusal from the others: it is about the path
    // and not about the picture.
    auto image = ImageImport::importImage(named);
    ASSERT_FALSE(image);
    EXPECT_EQ(image.error().code, "path.control");
    EXPECT_EQ(storedFiles(), 0u);
}

TEST_F(ImageImportTest, TheSizeLimitIsFiftyDecimalMegabytes) {
    auto path = home.root() / "large.png";
    // A header that claims the largest pixel count taken, padded: only the byte count matters here.
    ASSERT_TRUE(writeFileAtomically(path, test::pngClaimingSize(10'000, 10'000)));
    // Growing a file this way fills it with zero bytes after the header. A file of exactly the
    // limit is still accepted, and one byte more is refused.
    fs::resize_file(path, ImageImport::kMaximumBytes);
    auto atLimit = ImageImport::importImage(path);
    ASSERT_TRUE(atLimit) << atLimit.error().message << " (10,000 × 10,000 is within the pixel limit)";
    EXPECT_EQ(atLimit->bytes, static_cast<std::int64_t>(ImageImport::kMaximumBytes));

    fs::resize_file(path, ImageImport::kMaximumBytes + 1);
    auto over = ImageImport::importImage(path);
    ASSERT_FALSE(over);
    EXPECT_EQ(over.error().message, "Choose an image smaller than 50 MB.");
}

TEST_F(ImageImportTest, AQuarterTurnOrientationSwapsTheSides) {
    struct Case {
        std::uint16_t orientation;
        std::int64_t width;
        std::int64_t height;
    };
    // In EXIF, 6 and 8 are quarter turns and 3 is a half turn. The 40 × 30 picture is therefore
    // reported as 30 × 40 for 6 and 8, and stays 40 × 30 for 3.
    for (const auto& test : std::vector<Case>{{6, 30, 40}, {3, 40, 30}, {8, 30, 40}}) {
        SCOPED_TRACE(test.orientation);
        auto image = ImageImport::importImageData(test::jpegWithOrientation(40, 30, test.orientation));
        ASSERT_TRUE(image) << image.error().message;
        EXPECT_TRUE(image->name.ends_with(".jpeg")) << image->name;
        EXPECT_EQ(image->width, test.width);
        EXPECT_EQ(image->height, test.height);
    }
}

TEST(ImageImportSizeTest, TheLongerSideIsBroughtDownTo480AndNeverUp) {
    // The longer side sets the scale: 480 / 1200 is 0.4, and 600 × 0.4 gives 240. At 300 × 200
    // both sides are already below 480, so the size is left alone.
    EXPECT_EQ(ImageImport::insertedSize(1200, 600), (ImageSize{480, 240}));
    EXPECT_EQ(ImageImport::insertedSize(600, 1200), (ImageSize{240, 480}));
    EXPECT_EQ(ImageImport::insertedSize(300, 200), (ImageSize{300, 200}));
}
