#pragma once

#include "document/CanvasGeometry.h"
#include "platform/Error.h"
#include "preview/CaptureSizing.h"

#include <cstdint>
#include <optional>
#include <vector>

typedef struct _GdkTexture GdkTexture;

namespace morvex {

// A capture's pixels, copied out of its texture so they can be drawn on any
// thread: premultiplied ARGB in native byte order, as Cairo draws them.
struct CapturePixels {
    int width = 0;
    int height = 0;
    int stride = 0;
    std::vector<std::uint8_t> data;

    // Main thread: a texture may live on the GPU.
    static CapturePixels of(GdkTexture* texture);
};

// One capture and where it goes in the output, in output pixels (top-left origin).
struct CaptureLayer {
    CapturePixels pixels;
    // The part of the capture drawn; none for all of it.
    std::optional<PixelRect> source;
    CanvasRect target;
};

// The output bitmap: drawn and encoded as PNG, on any thread, from plain
// values. Failures carry the sentence the caller's road uses.
struct CaptureBitmap {
    int width = 1;
    int height = 1;
    // Fills the bitmap before the layers are drawn; none leaves it transparent.
    std::optional<double> backgroundGrey;
    std::vector<CaptureLayer> layers;

    struct Messages {
        const char* allocation;
        const char* encoding;
    };
    Result<std::vector<std::uint8_t>> encodePNG(const Messages& messages) const;
};

} // namespace morvex
