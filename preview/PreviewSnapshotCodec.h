#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace morvex {

// The pixels of a stored picture: 8-bit premultiplied BGRA in memory order
// (GDK's default memory format and Cairo's ARGB32 on this platform), rows
// `stride` bytes apart.
struct SnapshotBitmap {
    int width = 0;
    int height = 0;
    int stride = 0;
    std::vector<std::uint8_t> pixels;
    // False when the source format has no alpha channel at all.
    bool hasAlpha = true;
};

enum class SnapshotEncoding { png, jpeg, webp };

// Turns a picture into the smallest of PNG, JPEG (opaque pictures only) and
// WebP (when a local encoder program exists), and reads any of them back;
// readers detect the format from the content, never from the file name.
// Blocking: called on the snapshot store's worker threads.
struct PreviewSnapshotCodec {
    // None when not even the PNG could be made.
    static std::optional<std::string> encode(const SnapshotBitmap& bitmap,
                                             const std::optional<std::filesystem::path>& webPEncoder);
    // Which candidate wins, by byte counts: JPEG only when the PNG is more
    // than 15 % larger, WebP only when the choice so far is more than 10 % larger.
    static SnapshotEncoding choose(std::size_t pngBytes, std::optional<std::size_t> jpegBytes,
                                   std::optional<std::size_t> webPBytes);
    static bool isOpaque(const SnapshotBitmap& bitmap);

    static std::optional<std::string> encodePNG(const SnapshotBitmap& bitmap);
    static std::optional<std::string> encodeJPEG(const SnapshotBitmap& bitmap, int quality);
    // Runs the encoder program on the PNG in a folder of its own under the
    // temporary folder, removed afterwards; none when it fails or prints nothing.
    static std::optional<std::string> encodeWebP(const std::string& png, const std::filesystem::path& encoder,
                                                 bool lossless);
    // The first executable of the places a WebP encoder program is installed,
    // looked for once per run; none for the rest of the run when absent.
    static std::optional<std::filesystem::path> localWebPEncoder();

    // The picture in `file`, its longer side at most `maximumPixels`, decoded
    // at that size rather than in full first; none when unreadable.
    static std::optional<SnapshotBitmap> decode(const std::filesystem::path& file, int maximumPixels);
    // The longer side of the stored picture from its header alone; 0 when unreadable.
    static int pixelDimension(const std::filesystem::path& file);
};

} // namespace morvex
