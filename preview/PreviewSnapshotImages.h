#pragma once

#include "canvas/CanvasImages.h"
#include "preview/PreviewSnapshotCodec.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace morvex {

// The pictures of the last-good snapshot store as textures the views draw.
// Decoding and encoding happen in PreviewSnapshotStore; the textures are
// made and read on the main thread, where GDK wants them.
struct PreviewSnapshotImages {
    // The stored picture, or the older ".png" one beside it, with its longer
    // side at most `maximumPixels`; none when neither can be read. Decodes on
    // the calling thread: prefer loadManyInBackground on the main thread.
    static std::shared_ptr<const StillImage> load(const std::filesystem::path& snapshot, int maximumPixels);
    // Pictures of many items of one document's snapshot folder, read one
    // after another on a worker thread; `found` runs on the main loop for
    // each item whose picture could be read, and for no other.
    static void
    loadManyInBackground(std::filesystem::path documentFolder, std::vector<StoredPictureRequest> requests,
                         std::function<void(const Uuid&, std::shared_ptr<const StillImage>)> found);
    // The longer pixel side of the stored picture (0 without a readable one),
    // read on a worker thread; `done` runs on the main loop.
    static void pixelDimensionInBackground(const std::filesystem::path& snapshot,
                                           std::function<void(int)> done);
    // Copies the picture's pixels here, then encodes and writes them on the
    // store's worker, one write after another; failures are not reported.
    static void saveInBackground(const std::shared_ptr<const StillImage>& image,
                                 const std::filesystem::path& snapshot);
    // Blocks until every write and removal asked for so far has finished.
    static void waitForWrites();

    // A copy of the picture's pixels, for encoding elsewhere; none for an
    // image these views did not make.
    static std::optional<SnapshotBitmap> bitmapOf(const std::shared_ptr<const StillImage>& image);
    // A texture of the bitmap's pixels.
    static std::shared_ptr<const StillImage> imageOf(const SnapshotBitmap& bitmap);
};

} // namespace morvex
