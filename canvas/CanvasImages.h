#pragma once

#include "platform/Uuid.h"

#include <cstdint>

namespace morvex {

// A still picture of an item (a thumbnail or a last-good snapshot), opaque to
// the display-free canvas code, which only hands it between views.
class StillImage {
  public:
    virtual ~StillImage() = default;
};

// A web view retired by a frame view, kept for the next frame view to reuse.
// Opaque here for the same reason.
class PooledWebView {
  public:
    virtual ~PooledWebView() = default;
};

// One item's last good picture asked of the snapshot store, at most
// `maximumPixels` on its longer side.
struct StoredPictureRequest {
    Uuid itemID;
    // What the item holds now (`storedPictureFingerprint`): a picture of anything else is not found.
    std::uint64_t fingerprint = 0;
    int maximumPixels = 0;
};

} // namespace morvex
