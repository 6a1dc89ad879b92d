/*
 * Checks how a snapshot bitmap becomes picture bytes and is read back: which of PNG, JPEG and WebP
 * wins, when a bitmap counts as opaque, and how stored files are measured and scaled. Helpers
 * build premultiplied BGRA bitmaps, flat or noisy, and tell the formats apart by their leading
 * bytes. With std::nullopt as the program, encode has just PNG and JPEG to choose from; where a
 * program is passed, it is a shell script that logs its arguments and prints a fixed reply.
 */
#include "preview/PreviewSnapshotCodec.h"

#include "platform/AtomicFile.h"
#include "preview/PreviewSnapshotStore.h"
#include "tests/support/TempHome.h"

#include <fstream>
#include <gtest/gtest.h>
#include <random>
#include <sys/stat.h>
#include <webp/encode.h>

namespace morvex {
namespace {

namespace fs = std::filesystem;

// Blue takes the alpha, green half of it and red 0, so an alpha of 128 gives the bytes 128, 64, 0,
// 128. Rows are packed, without padding.
SnapshotBitmap solidBitmap(int width, int height, std::uint8_t alpha = 255) {
    SnapshotBitmap bitmap{width, height, width * 4, {}, true};
    bitmap.pixels.resize(static_cast<std::size_t>(bitmap.stride) * height);
    for (std::size_t i = 0; i < bitmap.pixels.size(); i += 4) {
        // Premultiplied: no channel above the alpha.
        bitmap.pixels[i] = alpha;
        bitmap.pixels[i + 1] = static_cast<std::uint8_t>(alpha / 2);
        bitmap.pixels[i + 2] = 0;
        bitmap.pixels[i + 3] = alpha;
    }
    return bitmap;
}

// Opaque noise: what a photograph costs a lossless encoder.
SnapshotBitmap noiseBitmap(int width, int height) {
    SnapshotBitmap bitmap = solidBitmap(width, height);
    // The fixed seed gives the same picture on each run, which matters because the tests turn on
    // encoded sizes.
    std::mt19937 random(7);
    for (std::size_t i = 0; i < bitmap.pixels.size(); i += 4)
        for (std::size_t c = 0; c < 3; ++c)
            bitmap.pixels[i + c] = static_cast<std::uint8_t>(random());
    return bitmap;
}

std::string magicOf(const std::string& bytes) {
    if (bytes.starts_with("\x89PNG")) return "png";
    if (bytes.starts_with("\xff\xd8\xff")) return "jpeg";
    if (bytes.starts_with("RIFF")) return "webp";
    return "?";
}

void writeBytes(const fs::path& file, const std::string& bytes) {
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << bytes;
}

// The library allocates output, so the bytes are copied before WebPFree releases it. It expects
// straight alpha; the callers pass opaque bitmaps, where straight and premultiplied bytes are the
// same.
std::string webPOf(const SnapshotBitmap& bitmap) {
    std::uint8_t* output = nullptr;
    std::size_t size =
        WebPEncodeLosslessBGRA(bitmap.pixels.data(), bitmap.width, bitmap.height, bitmap.stride, &output);
    std::string bytes(reinterpret_cast<const char*>(output), size);
    WebPFree(output);
    return bytes;
}

// JPEG replaces PNG once PNG is more than 15 percent larger: 1151 against 1000 switches, 1150 does
// not. WebP has to beat the better of the two by more than 10 percent. With 5000, 1101 and 1000,
// JPEG beats PNG and then loses to WebP; at 1100 JPEG stays.
TEST(PreviewSnapshotCodecTest, AnAlternativeWinsOnlyWhenItIsClearlySmaller) {
    struct Case {
        std::size_t png;
        std::optional<std::size_t> jpeg;
        std::optional<std::size_t> webP;
        SnapshotEncoding expected;
    };
    const Case cases[] = {
        {1150, 1000, std::nullopt, SnapshotEncoding::png},
        {1151, 1000, std::nullopt, SnapshotEncoding::jpeg},
        {5000, std::nullopt, std::nullopt, SnapshotEncoding::png},
        {1101, std::nullopt, 1000, SnapshotEncoding::webp},
        {1100, std::nullopt, 1000, SnapshotEncoding::png},
        {5000, 1101, 1000, SnapshotEncoding::webp},
        {5000, 1100, 1000, SnapshotEncoding::jpeg},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.png << " / " << c.jpeg.value_or(0) << " / " << c.webP.value_or(0));
        EXPECT_EQ(PreviewSnapshotCodec::choose(c.png, c.jpeg, c.webP), c.expected);
    }
}

TEST(PreviewSnapshotCodecTest, OneTranslucentPixelMakesAPictureTranslucent) {
    SnapshotBitmap bitmap = solidBitmap(40, 30);
    EXPECT_TRUE(PreviewSnapshotCodec::isOpaque(bitmap));
    // This is the last pixel's alpha, byte 4799 of 4800, one step below opaque, so a scan that
    // stops early or allows a tolerance would miss it.
    bitmap.pixels[(29 * 40 + 39) * 4 + 3] = 254;
    EXPECT_FALSE(PreviewSnapshotCodec::isOpaque(bitmap));
    bitmap.hasAlpha = false;
    EXPECT_TRUE(PreviewSnapshotCodec::isOpaque(bitmap)) << "a format without alpha is opaque";
}

TEST(PreviewSnapshotCodecTest, OnlyOpaquePicturesMayBecomeJpeg) {
    struct Case {
        const char* name;
        SnapshotBitmap bitmap;
        std::string expected;
    };
    SnapshotBitmap translucentNoise = noiseBitmap(160, 120);
    // A premultiplied colour may not exceed its alpha, so the three colour bytes of this pixel are
    // capped at 200 too.
    translucentNoise.pixels[3] = 200;
    translucentNoise.pixels[0] = std::min<std::uint8_t>(translucentNoise.pixels[0], 200);
    translucentNoise.pixels[1] = std::min<std::uint8_t>(translucentNoise.pixels[1], 200);
    translucentNoise.pixels[2] = std::min<std::uint8_t>(translucentNoise.pixels[2], 200);
    const Case cases[] = {
        {"opaque noise", noiseBitmap(160, 120), "jpeg"},
        {"flat colour", solidBitmap(160, 120), "png"},
        {"noise with one translucent pixel", translucentNoise, "png"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto encoded = PreviewSnapshotCodec::encode(c.bitmap, std::nullopt);
        ASSERT_TRUE(encoded);
        EXPECT_EQ(magicOf(*encoded), c.expected);
    }
}

// A stand-in for the WebP encoder program that records how it was run.
class FakeWebPEncoder {
  public:
    // The script writes its arguments to the log one per line, prints output and exits with
    // status. Output is pasted in as a printf format between single quotes, so it must hold no
    // quote, percent sign or backslash.
    FakeWebPEncoder(const fs::path& folder, const std::string& output, int status) : m_log(folder / "args") {
        m_program = folder / "cwebp";
        // The temporary stream closes at the end of this statement; Linux refuses to run a program
        // file that is still open for writing.
        std::ofstream(m_program) << "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" << m_log.string() << "'\nprintf '"
                                 << output << "'\nexit " << status << "\n";
        chmod(m_program.c_str(), 0755);
    }

    const fs::path& program() const { return m_program; }
    std::vector<std::string> arguments() const {
        std::vector<std::string> lines;
        std::ifstream in(m_log);
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        return lines;
    }

  private:
    fs::path m_program;
    fs::path m_log;
};

// Translucent bitmaps go out with the lossless arguments here and opaque ones with the lossy. A
// reply counts only when the program exits with 0 and prints something; otherwise the earlier
// choice stands, jpeg for the opaque noise and png for the translucent picture.
TEST(PreviewSnapshotCodecTest, TheWebPEncoderIsRunOnThePngAndItsFailuresKeepTheChoice) {
    test::TempHome home;
    struct Case {
        const char* name;
        SnapshotBitmap bitmap;
        std::string output;
        int status;
        std::string expected;
        std::vector<std::string> mode;
    };
    const std::vector<std::string> lossless{"-lossless", "-exact"};
    const std::vector<std::string> lossy{"-q", "88", "-sharp_yuv"};
    const Case cases[] = {
        {"translucent, encoder wins", solidBitmap(300, 200, 128), "RIFF0000WEBP", 0, "webp", lossless},
        {"opaque, encoder wins", noiseBitmap(160, 120), "RIFF0000WEBP", 0, "webp", lossy},
        {"encoder fails", noiseBitmap(160, 120), "RIFF0000WEBP", 1, "jpeg", lossy},
        {"encoder prints nothing", solidBitmap(300, 200, 128), "", 0, "png", lossless},
    };
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::path folder = home.root() / std::to_string(index++);
        fs::create_directories(folder);
        FakeWebPEncoder encoder(folder, c.output, c.status);
        auto encoded = PreviewSnapshotCodec::encode(c.bitmap, encoder.program());
        ASSERT_TRUE(encoded);
        EXPECT_EQ(magicOf(*encoded), c.expected);

        std::vector<std::string> expected{"-quiet", "-m", "2"};
        expected.insert(expected.end(), c.mode.begin(), c.mode.end());
        auto arguments = encoder.arguments();
        // The last three arguments are the input path, -o and -, which makes 8 in all for lossless
        // and 9 for lossy. A mismatch must stop the test, since the lines below index by these
        // counts.
        ASSERT_EQ(arguments.size(), expected.size() + 3);
        EXPECT_EQ(std::vector<std::string>(arguments.begin(), arguments.begin() + expected.size()), expected);
        fs::path input = arguments[expected.size()];
        EXPECT_EQ(input.filename(), "snapshot.png");
        EXPECT_EQ((std::vector<std::string>(arguments.end() - 2, arguments.end())),
                  (std::vector<std::string>{"-o", "-"}));
        EXPECT_FALSE(fs::exists(input.parent_path())) << "the encoder's folder is removed";
    }
}

// The limit bounds the longer side and the other follows in proportion: 1800 * 640 / 2400 = 480.
// All three files end in .preview, so the name does not give the format away.
TEST(PreviewSnapshotCodecTest, PicturesAreReadAtTheirLimitWhateverTheirFormat) {
    test::TempHome home;
    SnapshotBitmap large = solidBitmap(2400, 1800);
    struct Case {
        const char* name;
        std::string bytes;
    };
    const Case cases[] = {
        {"png", *PreviewSnapshotCodec::encodePNG(large)},
        {"jpeg", *PreviewSnapshotCodec::encodeJPEG(large, 80)},
        {"webp", webPOf(large)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::path file = home.root() / (std::string(c.name) + ".preview");
        writeBytes(file, c.bytes);
        EXPECT_EQ(PreviewSnapshotCodec::pixelDimension(file), 2400);
        auto small = PreviewSnapshotCodec::decode(file, 640);
        ASSERT_TRUE(small);
        EXPECT_EQ(small->width, 640);
        EXPECT_EQ(small->height, 480);
        auto whole = PreviewSnapshotCodec::decode(file, 4000);
        ASSERT_TRUE(whole);
        EXPECT_EQ(whole->width, 2400) << "a picture within the limit keeps its size";
    }
}

TEST(PreviewSnapshotCodecTest, UnreadablePicturesLoadAsNothingAndMeasureZero) {
    test::TempHome home;
    struct Case {
        const char* name;
        std::optional<std::string> bytes;
    };
    // The cut-off files still start correctly: 12 bytes cover the 8-byte PNG signature and 4 more,
    // 14 bytes the 12-byte RIFF header and 2 more. Neither reaches the picture's size.
    const Case cases[] = {
        {"missing", std::nullopt},
        {"text", "not a picture"},
        {"cut-off png", PreviewSnapshotCodec::encodePNG(solidBitmap(50, 50))->substr(0, 12)},
        {"cut-off webp", webPOf(solidBitmap(50, 50)).substr(0, 14)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::path file = home.root() / (std::string(c.name) + ".preview");
        if (c.bytes) writeBytes(file, *c.bytes);
        EXPECT_EQ(PreviewSnapshotCodec::pixelDimension(file), 0);
        EXPECT_FALSE(PreviewSnapshotCodec::decode(file, 640));
    }
}

TEST(PreviewSnapshotCodecTest, TranslucentPixelsSurviveTheRoundTrip) {
    test::TempHome home;
    SnapshotBitmap bitmap = solidBitmap(8, 8, 128);
    fs::path file = home.root() / "item.preview";
    writeBytes(file, *PreviewSnapshotCodec::encode(bitmap, std::nullopt));
    auto read = PreviewSnapshotCodec::decode(file, 640);
    ASSERT_TRUE(read);
    ASSERT_EQ(read->pixels.size(), bitmap.pixels.size());
    // PNG stores straight alpha, so the colours are divided on writing and multiplied again on
    // reading, and rounding may move a channel by one.
    for (std::size_t i = 0; i < 4; ++i)
        EXPECT_NEAR(read->pixels[i], bitmap.pixels[i], 1) << "channel " << i;
}

} // namespace
} // namespace morvex
