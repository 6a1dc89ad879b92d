#include "document/ImageImport.h"

#include "document/FrameAssets.h"
#include "platform/AtomicFile.h"
#include "platform/OutsidePaths.h"

#include <algorithm>
#include <charconv>
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <memory>
#include <optional>
#include <system_error>

namespace morvex {

namespace {

constexpr std::string_view kImageTooLarge = ImageImport::kTooLargeMessage;
constexpr std::string_view kUnreadableImage = ImageImport::kUnreadableMessage;
// The decoder sniffs the type from the first kilobyte; the header follows soon after.
constexpr std::size_t kImageFeedChunk = 64 * 1024;

struct ImageHeader {
    std::string extension;
    std::int64_t width = 0;
    std::int64_t height = 0;
    // EXIF orientation, 1 when the image names none.
    int orientation = 1;
};

struct HeaderProbe {
    std::optional<std::pair<int, int>> size;
    // Told to stop at the header: what fails afterwards is our doing.
    bool stopped = false;
    std::optional<int> orientation;
};

bool exceedsPixelLimit(int width, int height) {
    return static_cast<double>(width) * static_cast<double>(height) > ImageImport::kMaximumPixels;
}

void onImageSizePrepared(GdkPixbufLoader* loader, int width, int height, gpointer data) {
    auto* probe = static_cast<HeaderProbe*>(data);
    probe->size = {width, height};
    GdkPixbufFormat* format = gdk_pixbuf_loader_get_format(loader);
    gchar* name = format ? gdk_pixbuf_format_get_name(format) : nullptr;
    // Only JPEG decoding scales down as it reads, so only there is reading on
    // to the orientation cheap: one eighth of each side.
    bool readOrientation = name && std::string_view(name) == "jpeg" && width > 0 && height > 0 &&
                           !exceedsPixelLimit(width, height);
    g_free(name);
    if (readOrientation) {
        gdk_pixbuf_loader_set_size(loader, std::max(1, width / 8), std::max(1, height / 8));
        return;
    }
    // A size of zero makes the decoder stop before it allocates any pixels.
    probe->stopped = true;
    gdk_pixbuf_loader_set_size(loader, 0, 0);
}

void onImageAreaPrepared(GdkPixbufLoader* loader, gpointer data) {
    auto* probe = static_cast<HeaderProbe*>(data);
    GdkPixbuf* pixbuf = gdk_pixbuf_loader_get_pixbuf(loader);
    const gchar* value = pixbuf ? gdk_pixbuf_get_option(pixbuf, "orientation") : nullptr;
    int orientation = 1;
    if (value) {
        std::string_view text(value);
        auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), orientation);
        if (error != std::errc() || end != text.data() + text.size()) orientation = 1;
    }
    probe->orientation = orientation;
    probe->stopped = true;
}

// The type, pixel size and orientation of an image, read from its header.
std::optional<ImageHeader> readImageHeader(std::string_view bytes) {
    std::unique_ptr<GdkPixbufLoader, decltype(&g_object_unref)> loader(gdk_pixbuf_loader_new(),
                                                                       g_object_unref);
    HeaderProbe probe;
    g_signal_connect(loader.get(), "size-prepared", G_CALLBACK(onImageSizePrepared), &probe);
    g_signal_connect(loader.get(), "area-prepared", G_CALLBACK(onImageAreaPrepared), &probe);
    bool failed = false;
    for (std::size_t at = 0; at < bytes.size(); at += kImageFeedChunk) {
        auto chunk = bytes.substr(at, kImageFeedChunk);
        GError* error = nullptr;
        if (!gdk_pixbuf_loader_write(loader.get(), reinterpret_cast<const guchar*>(chunk.data()),
                                     chunk.size(), &error)) {
            g_clear_error(&error);
            failed = !probe.stopped;
            break;
        }
        if (probe.stopped) break;
    }
    GError* error = nullptr;
    // Stopping early leaves the decoder with a partial image: that is the point, not a failure.
    gdk_pixbuf_loader_close(loader.get(), &error);
    g_clear_error(&error);
    g_signal_handlers_disconnect_by_data(loader.get(), &probe);
    if (!probe.size || failed) return std::nullopt;

    GdkPixbufFormat* format = gdk_pixbuf_loader_get_format(loader.get());
    if (!format) return std::nullopt;
    gchar** extensions = gdk_pixbuf_format_get_extensions(format);
    ImageHeader header;
    if (extensions && extensions[0]) header.extension = extensions[0];
    g_strfreev(extensions);
    if (header.extension.empty()) return std::nullopt;
    header.width = probe.size->first;
    header.height = probe.size->second;
    header.orientation = probe.orientation.value_or(1);
    return header;
}

} // namespace

Result<ImportedImage> ImageImport::importImage(const std::filesystem::path& file) {
    // Named by a tool's file URL, a drop or a panel: the system would read "a\0b" as "a".
    TRY_VOID(checkPathText(file.native(), "The image file"));
    std::error_code error;
    auto size = std::filesystem::file_size(file, error);
    if (error) return fail(error.message(), "unreadable");
    if (size == 0 || size > kMaximumBytes) return fail(std::string(kImageTooLarge), "tooLarge");
    // Bounded again while reading: the file may grow after its size was read.
    auto bytes = readRegularFile(file, kMaximumBytes);
    if (!bytes && bytes.error().code == "file.tooLarge") return fail(std::string(kImageTooLarge), "tooLarge");
    if (!bytes) return std::unexpected(std::move(bytes).error());
    return importImageData(std::move(*bytes));
}

Result<ImportedImage> ImageImport::importImageData(std::string bytes) {
    // The file may have grown since its size was read.
    if (bytes.empty() || bytes.size() > kMaximumBytes)
        return fail(std::string(kUnreadableImage), "unreadable");
    auto header = readImageHeader(bytes);
    if (!header || header->width <= 0 || header->height <= 0 ||
        static_cast<double>(header->width) * static_cast<double>(header->height) > kMaximumPixels)
        return fail(std::string(kUnreadableImage), "unreadable");
    auto name = TRY(FrameAssetHandler::store(bytes, header->extension));
    ImportedImage image;
    image.source = std::string(FrameAssetHandler::kStoredPrefix) + name;
    image.name = std::move(name);
    // Orientations 5 to 8 turn the image by a quarter.
    bool quarterTurn = header->orientation >= 5;
    image.width = quarterTurn ? header->height : header->width;
    image.height = quarterTurn ? header->width : header->height;
    image.bytes = static_cast<std::int64_t>(bytes.size());
    return image;
}

ImageSize ImageImport::insertedSize(std::int64_t width, std::int64_t height) {
    double w = static_cast<double>(std::max<std::int64_t>(width, 1));
    double h = static_cast<double>(std::max<std::int64_t>(height, 1));
    double scale = std::min(1.0, kLongestInsertedSide / std::max(w, h));
    return {w * scale, h * scale};
}

} // namespace morvex
