/*
 * Turns encoded image bytes into a link preview PNG of fixed size. The input is decoded under a
 * byte and a pixel limit, scaled to fit inside the margins, centred on a plain background and
 * encoded again. A failure at any of these steps gives the caller the same error.
 */
#include "document/ImageImport.h"
#include "workspace/client/WorkspaceWebShares.h"

#include <algorithm>
#include <cmath>
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <memory>

namespace morvex {

namespace {

// Taking void* lets one deleter serve both the loader and the pixbufs.
struct PixbufUnref {
    void operator()(void* object) const { g_object_unref(object); }
};
template <typename T> using GObjectPointer = std::unique_ptr<T, PixbufUnref>;

// Refuses, before any pixel is allocated, an image that would not fit in memory.
void refuseHugeImage(GdkPixbufLoader* loader, int width, int height, gpointer) {
    // The product is taken in double because it can exceed an int: 100000 by 100000 is already 10
    // billion.
    if (static_cast<double>(width) * static_cast<double>(height) > ImageImport::kMaximumPixels)
        gdk_pixbuf_loader_set_size(loader, 0, 0);
}

GObjectPointer<GdkPixbuf> decodeImage(std::string_view image) {
    if (image.empty() || image.size() > ImageImport::kMaximumBytes) return nullptr;
    GObjectPointer<GdkPixbufLoader> loader(gdk_pixbuf_loader_new());
    // Must be connected before the first write, since the loader announces the size while it is
    // being fed.
    g_signal_connect(loader.get(), "size-prepared", G_CALLBACK(refuseHugeImage), nullptr);
    GError* error = nullptr;
    bool written = gdk_pixbuf_loader_write(loader.get(), reinterpret_cast<const guchar*>(image.data()),
                                           image.size(), &error);
    // GLib expects the error pointer to be null on entry, so it is reset before the next call uses
    // it.
    g_clear_error(&error);
    // Closing marks the end of the data, so a truncated image may fail only at this point.
    bool closed = gdk_pixbuf_loader_close(loader.get(), &error);
    g_clear_error(&error);
    if (!written || !closed) return nullptr;
    GdkPixbuf* pixbuf = gdk_pixbuf_loader_get_pixbuf(loader.get());
    if (!pixbuf || gdk_pixbuf_get_width(pixbuf) < 1 || gdk_pixbuf_get_height(pixbuf) < 1) return nullptr;
    // The loader owns the pixbuf and is released on return, so the caller needs a reference of its
    // own.
    return GObjectPointer<GdkPixbuf>(GDK_PIXBUF(g_object_ref(pixbuf)));
}

} // namespace

Result<std::string> WorkspaceWebPreview::png(std::string_view image) {
    auto failure = [] {
        return fail(std::string(WorkspaceWebMessages::preview), std::string(kWorkspaceWebPreview));
    };
    auto source = decodeImage(image);
    if (!source) return failure();
    GObjectPointer<GdkPixbuf> canvas(gdk_pixbuf_new(GDK_COLORSPACE_RGB, TRUE, 8, width, height));
    if (!canvas) return failure();
    // Opaque grey of 0.125 in every channel.
    gdk_pixbuf_fill(canvas.get(), 0x202020ff);

    double sourceWidth = gdk_pixbuf_get_width(source.get());
    double sourceHeight = gdk_pixbuf_get_height(source.get());
    // Fits inside the margins; small pictures are enlarged too.
    double scale = std::min((width - 2 * margin) / sourceWidth, (height - 2 * margin) / sourceHeight);
    // The smaller ratio makes both sides fit. If the area inside the margins were 1000 by 500, a
    // 2000 by 500 picture would get min(0.5, 1) = 0.5 and be drawn at 1000 by 250.
    double drawnWidth = sourceWidth * scale;
    double drawnHeight = sourceHeight * scale;
    double originX = (width - drawnWidth) / 2;
    double originY = (height - drawnHeight) / 2;
    // Rounds outwards so that partly covered edge pixels are drawn: an origin of 10.4 and a width
    // of 100.3 give 10 and 111. The clamps keep the rectangle inside the canvas, as compositing
    // requires.
    int left = std::clamp(static_cast<int>(std::floor(originX)), 0, width);
    int top = std::clamp(static_cast<int>(std::floor(originY)), 0, height);
    int right = std::clamp(static_cast<int>(std::ceil(originX + drawnWidth)), left, width);
    int bottom = std::clamp(static_cast<int>(std::ceil(originY + drawnHeight)), top, height);
    if (right > left && bottom > top)
        gdk_pixbuf_composite(source.get(), canvas.get(), left, top, right - left, bottom - top, originX,
                             originY, scale, scale, GDK_INTERP_HYPER, 255);

    gchar* buffer = nullptr;
    gsize size = 0;
    GError* error = nullptr;
    if (!gdk_pixbuf_save_to_buffer(canvas.get(), &buffer, &size, "png", &error, nullptr)) {
        g_clear_error(&error);
        return failure();
    }
    // PNG data contains zero bytes, so the length has to be given explicitly.
    std::string bytes(buffer, size);
    g_free(buffer);
    return bytes;
}

} // namespace morvex
