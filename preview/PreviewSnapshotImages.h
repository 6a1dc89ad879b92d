#pragma once

#include "canvas/CanvasImages.h"

#include <filesystem>
#include <memory>

namespace morvex {

// Reading and writing the pictures of the last-good snapshot store.
struct PreviewSnapshotImages {
    // The stored picture, or the older ".png" one beside it, with its longer
    // side at most `maximumPixels`; none when neither can be read.
    static std::shared_ptr<const StillImage> load(const std::filesystem::path& snapshot, int maximumPixels);
    // Encodes the picture as PNG and writes it atomically on a worker thread,
    // one write after another; failures are not reported.
    static void saveInBackground(const std::shared_ptr<const StillImage>& image,
                                 const std::filesystem::path& snapshot);
    // Blocks until every write asked for so far has finished.
    static void waitForWrites();
};

} // namespace morvex
