#pragma once

#include "platform/Error.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace morvex {

// An image taken into the frame-asset store, with what a caller needs to place it.
struct ImportedImage {
    // "morvex-asset://stored/" and the stored name: what markup puts in a src.
    std::string source;
    std::string name;
    // As displayed, after the image's own orientation.
    std::int64_t width = 0;
    std::int64_t height = 0;
    std::int64_t bytes = 0;
};

// A size on the canvas, in points.
struct ImageSize {
    double width = 0;
    double height = 0;

    friend bool operator==(const ImageSize&, const ImageSize&) = default;
};

struct ImageImport {
    // Decimal megabytes: a file of exactly this size is still taken.
    static constexpr std::uintmax_t kMaximumBytes = 50'000'000;
    static constexpr double kMaximumPixels = 100'000'000;
    // The longer side of an image inserted onto the canvas.
    static constexpr double kLongestInsertedSide = 480;
    // What a person reads when an image is too large, empty, or not an image we read.
    static constexpr std::string_view kTooLargeMessage = "Choose an image smaller than 50 MB.";
    static constexpr std::string_view kUnreadableMessage =
        "This image couldn’t be read. Use a PNG, JPEG, "
        "WebP, GIF, TIFF, or HEIC image up to 100 megapixels.";

    // Checks the file's size and that it decodes as an image of a sane pixel
    // count, then stores it under its content address with the extension of
    // the decoded type (never the file's own). Reads only the image's header
    // and orientation, never its pixels at full size; blocking, so for a worker.
    static Result<ImportedImage> importImage(const std::filesystem::path& file);
    // The same checks and storing for bytes already read (a drop or a paste).
    static Result<ImportedImage> importImageData(std::string bytes);

    // The pixel size scaled down so its longer side is at most 480 points; never enlarged.
    static ImageSize insertedSize(std::int64_t width, std::int64_t height);
};

} // namespace morvex
