/*
 * Copies textures into plain memory, then composes those copies into one Cairo image and encodes
 * it as PNG. The copy is a separate step so that encoding touches no GDK object. Layers are
 * painted in vector order, later ones over earlier ones, on top of the optional grey. A layer that
 * is empty or that Cairo rejects is skipped, while a failed target surface or PNG write fails the
 * whole encode.
 */
#include "preview/CaptureBitmap.h"

#include <algorithm>
#include <cairo.h>
#include <gdk/gdk.h>
#include <memory>

namespace morvex {

namespace {

struct CairoSurfaceRelease {
    void operator()(cairo_surface_t* surface) const { cairo_surface_destroy(surface); }
};
struct CairoContextRelease {
    void operator()(cairo_t* context) const { cairo_destroy(context); }
};
using CaptureSurface = std::unique_ptr<cairo_surface_t, CairoSurfaceRelease>;
using CaptureContext = std::unique_ptr<cairo_t, CairoContextRelease>;

// Cairo hands over the PNG in chunks, and each is appended to the vector passed as the closure.
cairo_status_t appendPNGBytes(void* closure, const unsigned char* data, unsigned int length) {
    auto* bytes = static_cast<std::vector<std::uint8_t>*>(closure);
    bytes->insert(bytes->end(), data, data + length);
    return CAIRO_STATUS_SUCCESS;
}

void drawCaptureLayer(cairo_t* context, const CaptureLayer& layer) {
    // The surface below borrows these bytes without copying them, so they must outlive it.
    const auto& pixels = layer.pixels;
    if (pixels.width <= 0 || pixels.height <= 0) return;
    // Cairo only reads the pixels; the const is Cairo's API, not a write.
    CaptureSurface source(cairo_image_surface_create_for_data(const_cast<unsigned char*>(pixels.data.data()),
                                                              CAIRO_FORMAT_ARGB32, pixels.width,
                                                              pixels.height, pixels.stride));
    // Cairo reports a bad size or stride through the surface's status, not through a null pointer.
    if (cairo_surface_status(source.get()) != CAIRO_STATUS_SUCCESS) return;
    PixelRect part = layer.source.value_or(PixelRect{0, 0, pixels.width, pixels.height});
    if (part.width <= 0 || part.height <= 0) return;
    cairo_save(context);
    // The clip is set before the transform, so it is in output pixels.
    cairo_rectangle(context, layer.target.x, layer.target.y, layer.target.width, layer.target.height);
    cairo_clip(context);
    cairo_translate(context, layer.target.x, layer.target.y);
    // Maps the part's size onto the target's: a part 400 pixels wide in a target 200 wide is
    // scaled by 0.5.
    cairo_scale(context, layer.target.width / part.width, layer.target.height / part.height);
    // The negative offset puts the part's top-left corner on the target's; the clip hides the rest
    // of the capture.
    cairo_set_source_surface(context, source.get(), -part.x, -part.y);
    cairo_pattern_set_filter(cairo_get_source(context), CAIRO_FILTER_BEST);
    // Repeats the edge pixels, since the filter would otherwise blend the capture's border with
    // transparency.
    cairo_pattern_set_extend(cairo_get_source(context), CAIRO_EXTEND_PAD);
    cairo_paint(context);
    cairo_restore(context);
}

} // namespace

CapturePixels CapturePixels::of(GdkTexture* texture) {
    CapturePixels pixels;
    if (!texture) return pixels;
    pixels.width = gdk_texture_get_width(texture);
    pixels.height = gdk_texture_get_height(texture);
    // Cairo's own stride for this width, so drawCaptureLayer can wrap the bytes as they are.
    pixels.stride = cairo_format_stride_for_width(CAIRO_FORMAT_ARGB32, pixels.width);
    pixels.data.resize(static_cast<std::size_t>(pixels.stride) * static_cast<std::size_t>(pixels.height));
    gdk_texture_download(texture, pixels.data.data(), static_cast<gsize>(pixels.stride));
    return pixels;
}

Result<std::vector<std::uint8_t>> CaptureBitmap::encodePNG(const Messages& messages) const {
    CaptureSurface target(
        cairo_image_surface_create(CAIRO_FORMAT_ARGB32, std::max(1, width), std::max(1, height)));
    if (cairo_surface_status(target.get()) != CAIRO_STATUS_SUCCESS) return fail(messages.allocation);
    CaptureContext context(cairo_create(target.get()));
    if (backgroundGrey) {
        cairo_set_source_rgba(context.get(), *backgroundGrey, *backgroundGrey, *backgroundGrey, 1);
        cairo_paint(context.get());
    }
    for (const auto& layer : layers)
        drawCaptureLayer(context.get(), layer);
    // The context goes first and the flush follows, so drawing is finished before the pixels are
    // read.
    context.reset();
    cairo_surface_flush(target.get());

    std::vector<std::uint8_t> png;
    if (cairo_surface_write_to_png_stream(target.get(), appendPNGBytes, &png) != CAIRO_STATUS_SUCCESS ||
        png.empty())
        return fail(messages.encoding);
    return png;
}

} // namespace morvex
