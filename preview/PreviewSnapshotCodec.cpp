/*
 * Encodes BGRA bitmaps as PNG, JPEG or WebP bytes and decodes such files back to bitmaps scaled to
 * a pixel limit. Encoding makes the PNG first, since it is both the fallback result and the input
 * of the external WebP program, and then lets byte counts pick the winner. Decoding looks at a
 * file's first bytes and sends WebP to libwebp and the other two to GdkPixbuf. GdkPixbuf holds
 * straight RGB(A) while bitmaps are premultiplied BGRA, so that path converts channel order and
 * alpha in both directions, whereas libwebp writes the bitmap layout directly.
 */
#include "preview/PreviewSnapshotCodec.h"

#include "platform/Uuid.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <fstream>
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gio/gio.h>
#include <system_error>
#include <unistd.h>
#include <webp/decode.h>

namespace morvex {
namespace {

constexpr int kJpegQuality = 80;

enum class SnapshotFileFormat { png, jpeg, webp, unknown };

// Tells the format from leading bytes, so a short or empty head is simply unknown.
SnapshotFileFormat snapshotFormatOf(std::string_view head) {
    if (head.starts_with("\x89PNG\r\n\x1a\n")) return SnapshotFileFormat::png;
    if (head.starts_with("\xff\xd8\xff")) return SnapshotFileFormat::jpeg;
    // A RIFF file carries its kind at byte 8, after a four-byte length, so other RIFF content such
    // as WAV audio stays unknown. The size test comes first because substr throws when its start
    // lies past the end.
    if (head.size() >= 12 && head.starts_with("RIFF") && head.substr(8, 4) == "WEBP")
        return SnapshotFileFormat::webp;
    return SnapshotFileFormat::unknown;
}

// Reads at most `limit` bytes from the start. A shorter file gives a shorter string, because the
// result is cut to the count really read; none means the file could not be opened.
std::optional<std::string> snapshotFileBytes(const std::filesystem::path& file, std::size_t limit) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return std::nullopt;
    std::string bytes(limit, '\0');
    in.read(bytes.data(), static_cast<std::streamsize>(limit));
    bytes.resize(static_cast<std::size_t>(in.gcount()));
    return bytes;
}

// The size a picture is decoded at: its longer side at most `maximumPixels`.
std::pair<int, int> snapshotFittedSize(int width, int height, int maximumPixels) {
    int longer = std::max(width, height);
    // A limit of zero or below counts as 1, which keeps the factor positive.
    maximumPixels = std::max(maximumPixels, 1);
    if (longer <= maximumPixels) return {width, height};
    // Both sides share one factor: 1600 × 1200 with a limit of 400 gives 0.25 and so 400 × 300.
    // The floor of 1 matters for thin pictures: 3000 × 10 with a limit of 100 would round its
    // height to 0.
    double factor = static_cast<double>(maximumPixels) / longer;
    return {std::max(1, static_cast<int>(std::lround(width * factor))),
            std::max(1, static_cast<int>(std::lround(height * factor)))};
}

// Straight (not premultiplied) RGB or RGBA, as the platform encoders take it.
GdkPixbuf* snapshotPixbufOf(const SnapshotBitmap& bitmap, bool withAlpha) {
    GdkPixbuf* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, withAlpha, 8, bitmap.width, bitmap.height);
    if (!pixbuf) return nullptr;
    guchar* target = gdk_pixbuf_get_pixels(pixbuf);
    // GdkPixbuf may pad its rows, so the target advances by its own row stride and not by width
    // times channels.
    int targetStride = gdk_pixbuf_get_rowstride(pixbuf);
    int channels = withAlpha ? 4 : 3;
    for (int y = 0; y < bitmap.height; ++y) {
        const std::uint8_t* row = bitmap.pixels.data() + static_cast<std::size_t>(y) * bitmap.stride;
        guchar* out = target + static_cast<std::size_t>(y) * targetStride;
        for (int x = 0; x < bitmap.width; ++x, row += 4, out += channels) {
            // Without an alpha channel the fourth byte is ignored and the pixel counts as fully
            // opaque.
            int alpha = bitmap.hasAlpha ? row[3] : 255;
            // Undoes premultiplication, rounding to nearest: value 64 at alpha 128 gives (16320 +
            // 64) / 128 = 128. Alpha 0 has no colour to recover and would divide by zero, so it
            // yields 0; the cap at 255 covers a value larger than its alpha, which would not fit a
            // byte.
            auto straight = [alpha](int value) {
                return static_cast<guchar>(alpha == 0 ? 0 : std::min(255, (value * 255 + alpha / 2) / alpha));
            };
            out[0] = straight(row[2]);
            out[1] = straight(row[1]);
            out[2] = straight(row[0]);
            if (withAlpha) out[3] = static_cast<guchar>(alpha);
        }
    }
    return pixbuf;
}

// The reverse of snapshotPixbufOf: packs rows without padding, swaps RGB to BGR and multiplies by
// alpha. The pixbuf stays owned by the caller.
SnapshotBitmap snapshotBitmapOf(GdkPixbuf* pixbuf) {
    SnapshotBitmap bitmap;
    bitmap.width = gdk_pixbuf_get_width(pixbuf);
    bitmap.height = gdk_pixbuf_get_height(pixbuf);
    bitmap.stride = bitmap.width * 4;
    bitmap.hasAlpha = gdk_pixbuf_get_has_alpha(pixbuf);
    bitmap.pixels.resize(static_cast<std::size_t>(bitmap.stride) * bitmap.height);
    const guchar* source = gdk_pixbuf_read_pixels(pixbuf);
    int sourceStride = gdk_pixbuf_get_rowstride(pixbuf);
    // Three or four, so the source step follows the file while the output always takes four bytes
    // a pixel.
    int channels = gdk_pixbuf_get_n_channels(pixbuf);
    for (int y = 0; y < bitmap.height; ++y) {
        const guchar* in = source + static_cast<std::size_t>(y) * sourceStride;
        std::uint8_t* out = bitmap.pixels.data() + static_cast<std::size_t>(y) * bitmap.stride;
        for (int x = 0; x < bitmap.width; ++x, in += channels, out += 4) {
            int alpha = bitmap.hasAlpha ? in[3] : 255;
            // Rounds to nearest: 128 at alpha 128 gives (16384 + 127) / 255 = 64. At alpha 255 the
            // value comes out unchanged.
            auto premultiplied = [alpha](int value) {
                return static_cast<std::uint8_t>((value * alpha + 127) / 255);
            };
            out[0] = premultiplied(in[2]);
            out[1] = premultiplied(in[1]);
            out[2] = premultiplied(in[0]);
            out[3] = static_cast<std::uint8_t>(alpha);
        }
    }
    return bitmap;
}

// Common path of the PNG and JPEG encoders: checks the bitmap, converts it to a pixbuf and lets
// GdkPixbuf write it to memory. Without `withAlpha` the alpha is dropped, not blended onto a
// background.
std::optional<std::string> snapshotSaved(const SnapshotBitmap& bitmap, bool withAlpha, const char* type,
                                         const char* optionKey, const char* optionValue) {
    // The conversion loops trust width, height and stride, so a bitmap with fewer bytes than its
    // rows need is refused before they read past its end.
    if (bitmap.width <= 0 || bitmap.height <= 0 ||
        bitmap.pixels.size() < static_cast<std::size_t>(bitmap.stride) * bitmap.height)
        return std::nullopt;
    GdkPixbuf* pixbuf = snapshotPixbufOf(bitmap, withAlpha);
    if (!pixbuf) return std::nullopt;
    gchar* buffer = nullptr;
    gsize size = 0;
    GError* error = nullptr;
    // The options are a null-terminated list of key and value pairs. A null `optionKey` therefore
    // ends the list at once, which is how PNG passes none.
    gboolean saved =
        gdk_pixbuf_save_to_buffer(pixbuf, &buffer, &size, type, &error, optionKey, optionValue, nullptr);
    g_object_unref(pixbuf);
    g_clear_error(&error);
    if (!saved) return std::nullopt;
    // Copied by size, since encoded data contains zero bytes; the buffer belongs to GLib's
    // allocator and is released with g_free.
    std::string bytes(buffer, size);
    g_free(buffer);
    return bytes;
}

std::optional<SnapshotBitmap> decodeWebPSnapshot(const std::string& bytes, int maximumPixels) {
    WebPDecoderConfig config;
    // The config must be initialised before use; this fails when the libwebp headers and library
    // do not match.
    if (!WebPInitDecoderConfig(&config)) return std::nullopt;
    const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
    if (WebPGetFeatures(data, bytes.size(), &config.input) != VP8_STATUS_OK) return std::nullopt;
    auto [width, height] = snapshotFittedSize(config.input.width, config.input.height, maximumPixels);
    // Scaling happens inside the decoder, so a large picture is never held at full size. It stays
    // off when the picture already fits.
    if (width != config.input.width || height != config.input.height) {
        config.options.use_scaling = 1;
        config.options.scaled_width = width;
        config.options.scaled_height = height;
    }
    // The capital A selects premultiplied output, matching SnapshotBitmap without a pass of our
    // own.
    config.output.colorspace = MODE_bgrA;
    if (WebPDecode(data, bytes.size(), &config) != VP8_STATUS_OK) return std::nullopt;
    SnapshotBitmap bitmap;
    bitmap.width = config.output.width;
    bitmap.height = config.output.height;
    // The stride is taken from the decoder, and the copy below covers its whole buffer, so the two
    // must stay together.
    bitmap.stride = config.output.u.RGBA.stride;
    bitmap.hasAlpha = config.input.has_alpha;
    bitmap.pixels.assign(config.output.u.RGBA.rgba, config.output.u.RGBA.rgba + config.output.u.RGBA.size);
    WebPFreeDecBuffer(&config.output);
    return bitmap;
}

std::optional<SnapshotBitmap> decodePixbufSnapshot(const std::filesystem::path& file, int maximumPixels) {
    int storedWidth = 0;
    int storedHeight = 0;
    if (!gdk_pixbuf_get_file_info(file.c_str(), &storedWidth, &storedHeight)) return std::nullopt;
    // Fitted from the stored size, proportions included, which is why the scaled load below passes
    // FALSE for keeping the aspect ratio: it should hit exactly these two numbers.
    auto [width, height] = snapshotFittedSize(storedWidth, storedHeight, maximumPixels);
    GError* error = nullptr;
    // Loaders told the size up front decode at it (JPEG at a fraction of the cost).
    GdkPixbuf* pixbuf = width == storedWidth && height == storedHeight
                            ? gdk_pixbuf_new_from_file(file.c_str(), &error)
                            : gdk_pixbuf_new_from_file_at_scale(file.c_str(), width, height, FALSE, &error);
    g_clear_error(&error);
    if (!pixbuf) return std::nullopt;
    SnapshotBitmap bitmap = snapshotBitmapOf(pixbuf);
    g_object_unref(pixbuf);
    return bitmap;
}

} // namespace

std::optional<std::string>
PreviewSnapshotCodec::encode(const SnapshotBitmap& bitmap,
                             const std::optional<std::filesystem::path>& webPEncoder) {
    // Opacity decides three things: whether the PNG keeps alpha, whether JPEG is tried at all, and
    // whether WebP is lossless.
    bool opaque = isOpaque(bitmap);
    auto png = snapshotSaved(bitmap, !opaque, "png", nullptr, nullptr);
    if (!png) return std::nullopt;
    std::optional<std::string> jpeg = opaque ? encodeJPEG(bitmap, kJpegQuality) : std::nullopt;
    std::optional<std::string> webP = webPEncoder ? encodeWebP(*png, *webPEncoder, !opaque) : std::nullopt;
    // An empty result counts as no candidate, so the switch below can only return a JPEG or WebP
    // that holds bytes.
    auto sizeOf = [](const std::optional<std::string>& bytes) {
        return bytes && !bytes->empty() ? std::optional<std::size_t>(bytes->size()) : std::nullopt;
    };
    switch (choose(png->size(), sizeOf(jpeg), sizeOf(webP))) {
    case SnapshotEncoding::jpeg:
        return jpeg;
    case SnapshotEncoding::webp:
        return webP;
    case SnapshotEncoding::png:
        break;
    }
    return png;
}

SnapshotEncoding PreviewSnapshotCodec::choose(std::size_t pngBytes, std::optional<std::size_t> jpegBytes,
                                              std::optional<std::size_t> webPBytes) {
    // Compared in whole numbers: 1.15 × 1,000 must be exactly 1,150.
    SnapshotEncoding choice = SnapshotEncoding::png;
    std::size_t chosenBytes = pngBytes;
    // A tie keeps the PNG: against a JPEG of 1,000 bytes, a PNG of 1,150 stays (115,000 on both
    // sides) and one of 1,151 loses.
    if (jpegBytes && pngBytes * 100 > *jpegBytes * 115) {
        choice = SnapshotEncoding::jpeg;
        chosenBytes = *jpegBytes;
    }
    // Measured against the winner so far, not the PNG. If that is a JPEG of 1,000 bytes, a WebP of
    // 909 wins (10,000 > 9,999) and one of 910 does not.
    if (webPBytes && chosenBytes * 10 > *webPBytes * 11) choice = SnapshotEncoding::webp;
    return choice;
}

bool PreviewSnapshotCodec::isOpaque(const SnapshotBitmap& bitmap) {
    if (!bitmap.hasAlpha) return true;
    // Too few pixels to check count as not opaque, which keeps the scan inside the buffer;
    // snapshotSaved then refuses the same bitmap.
    if (bitmap.pixels.size() < static_cast<std::size_t>(bitmap.stride) * bitmap.height) return false;
    for (int y = 0; y < bitmap.height; ++y) {
        const std::uint8_t* row = bitmap.pixels.data() + static_cast<std::size_t>(y) * bitmap.stride;
        for (int x = 0; x < bitmap.width; ++x)
            if (row[x * 4 + 3] != 255) return false;
    }
    return true;
}

std::optional<std::string> PreviewSnapshotCodec::encodePNG(const SnapshotBitmap& bitmap) {
    // An opaque picture leaves its alpha channel out: a quarter fewer bytes to compress.
    return snapshotSaved(bitmap, !isOpaque(bitmap), "png", nullptr, nullptr);
}

std::optional<std::string> PreviewSnapshotCodec::encodeJPEG(const SnapshotBitmap& bitmap, int quality) {
    std::string value = std::to_string(std::clamp(quality, 0, 100));
    return snapshotSaved(bitmap, false, "jpeg", "quality", value.c_str());
}

std::optional<std::string> PreviewSnapshotCodec::encodeWebP(const std::string& png,
                                                            const std::filesystem::path& encoder,
                                                            bool lossless) {
    std::filesystem::path folder = std::filesystem::path(g_get_tmp_dir()) / Uuid::random().toString();
    std::error_code error;
    // False also when the folder already exists, so the cleanup below is only ever set up for a
    // folder this call created.
    if (!std::filesystem::create_directory(folder, error) || error) return std::nullopt;
    struct FolderRemoval {
        std::filesystem::path folder;
        ~FolderRemoval() {
            std::error_code ignored;
            std::filesystem::remove_all(folder, ignored);
        }
    } removal{folder};
    std::filesystem::path input = folder / "snapshot.png";
    {
        // The inner block closes the stream, writing out what it still buffers, before the encoder
        // opens the file.
        std::ofstream out(input, std::ios::binary);
        out.write(png.data(), static_cast<std::streamsize>(png.size()));
        if (!out.good()) return std::nullopt;
    }
    std::vector<std::string> arguments{encoder.string(), "-quiet", "-m", "2"};
    // Pictures with transparency are kept lossless, and -exact also preserves the colour under
    // fully transparent pixels. Opaque ones go lossy at quality 88.
    if (lossless)
        arguments.insert(arguments.end(), {"-lossless", "-exact"});
    else
        arguments.insert(arguments.end(), {"-q", "88", "-sharp_yuv"});
    arguments.insert(arguments.end(), {input.string(), "-o", "-"});
    // These pointers look into the strings of `arguments`, which must not change from here until
    // the process is started. The list ends with a null, as g_subprocess_newv requires.
    std::vector<const char*> argv;
    for (const auto& argument : arguments)
        argv.push_back(argument.c_str());
    argv.push_back(nullptr);

    GError* failure = nullptr;
    GSubprocess* process = g_subprocess_newv(
        argv.data(),
        static_cast<GSubprocessFlags>(G_SUBPROCESS_FLAGS_STDOUT_PIPE | G_SUBPROCESS_FLAGS_STDERR_SILENCE),
        &failure);
    if (!process) {
        g_clear_error(&failure);
        return std::nullopt;
    }
    GBytes* output = nullptr;
    // Drains the output pipe and waits for the exit together; waiting first could hang on an
    // encoder blocked by a full pipe.
    gboolean finished = g_subprocess_communicate(process, nullptr, nullptr, &output, nullptr, &failure);
    g_clear_error(&failure);
    // The order matters: the exit may be asked about only once the process has finished, and the
    // status only when it exited by itself rather than by a signal.
    bool succeeded =
        finished && g_subprocess_get_if_exited(process) && g_subprocess_get_exit_status(process) == 0;
    g_object_unref(process);
    std::optional<std::string> bytes;
    if (output) {
        gsize size = 0;
        const auto* data = static_cast<const char*>(g_bytes_get_data(output, &size));
        if (succeeded && size > 0) bytes.emplace(data, size);
        g_bytes_unref(output);
    }
    return bytes;
}

std::optional<std::filesystem::path> PreviewSnapshotCodec::localWebPEncoder() {
    // Initialised by the first caller while other threads wait, so concurrent workers share one
    // lookup.
    static const std::optional<std::filesystem::path> encoder = []() -> std::optional<std::filesystem::path> {
        for (const char* place : {"/usr/bin/cwebp", "/usr/local/bin/cwebp"}) {
            std::error_code error;
            if (std::filesystem::is_regular_file(place, error) && access(place, X_OK) == 0) return place;
        }
        return std::nullopt;
    }();
    return encoder;
}

std::optional<SnapshotBitmap> PreviewSnapshotCodec::decode(const std::filesystem::path& file,
                                                           int maximumPixels) {
    // Sixteen bytes cover the longest signature, the twelve of WebP.
    auto head = snapshotFileBytes(file, 16);
    if (!head) return std::nullopt;
    switch (snapshotFormatOf(*head)) {
    case SnapshotFileFormat::webp: {
        std::error_code error;
        auto size = std::filesystem::file_size(file, error);
        if (error) return std::nullopt;
        // libwebp decodes from memory, so the whole file is read here; GdkPixbuf opens the path
        // itself.
        auto bytes = snapshotFileBytes(file, static_cast<std::size_t>(size));
        return bytes ? decodeWebPSnapshot(*bytes, maximumPixels) : std::nullopt;
    }
    case SnapshotFileFormat::png:
    case SnapshotFileFormat::jpeg:
        return decodePixbufSnapshot(file, maximumPixels);
    case SnapshotFileFormat::unknown:
        return std::nullopt;
    }
    return std::nullopt;
}

int PreviewSnapshotCodec::pixelDimension(const std::filesystem::path& file) {
    // Enough to detect the format and to hand libwebp the start of the file. If it cannot read the
    // features from that, the answer is 0.
    auto head = snapshotFileBytes(file, 64);
    if (!head) return 0;
    switch (snapshotFormatOf(*head)) {
    case SnapshotFileFormat::webp: {
        WebPBitstreamFeatures features;
        if (WebPGetFeatures(reinterpret_cast<const std::uint8_t*>(head->data()), head->size(), &features) !=
            VP8_STATUS_OK)
            return 0;
        return std::max(features.width, features.height);
    }
    case SnapshotFileFormat::png:
    case SnapshotFileFormat::jpeg: {
        int width = 0;
        int height = 0;
        if (!gdk_pixbuf_get_file_info(file.c_str(), &width, &height)) return 0;
        return std::max(width, height);
    }
    case SnapshotFileFormat::unknown:
        return 0;
    }
    return 0;
}

} // namespace morvex
