/*
 * Moves pictures between GDK textures and Cairo surfaces, and redraws them at other sizes. New
 * pixels are drawn through a PixelSurface, whose memory is then released as a GBytes that a memory
 * texture and a Cairo surface both reference, so the finished picture exists once. Resizing goes
 * from `load` through `scaled` to `redrawn`, and `scaled` falls back to the source texture when
 * the bitmaps cannot be made. An image built from a bare texture downloads its pixels the first
 * time its Cairo surface is asked for.
 */
#include "preview/TextureImage.h"

#include "preview/PixelMemory.h"

#include <algorithm>
#include <cairo.h>
#include <cmath>
#include <gdk/gdk.h>
#include <memory>
#include <optional>
#include <vector>

namespace morvex {
namespace {

// A Cairo image over pixel memory of its own (premultiplied ARGB, native
// order, GDK's default memory format too); empty when either cannot be had.
struct PixelSurface {
    // Declared before `stride`, so the constructor has to compute the stride for it separately. It
    // is also destroyed after the destructor's body has run, so the Cairo surface goes before the
    // memory it points into.
    PixelMemory memory;
    cairo_surface_t* surface = nullptr;
    int stride = 0;

    PixelSurface(int width, int height)
        : memory(static_cast<std::size_t>(cairo_format_stride_for_width(CAIRO_FORMAT_ARGB32, width)) *
                 height) {
        stride = cairo_format_stride_for_width(CAIRO_FORMAT_ARGB32, width);
        // Cairo answers -1 as the stride of a width it cannot handle. Otherwise a row takes 4
        // bytes a pixel: 100 × 50 pixels have a stride of 400 and need 20,000 bytes.
        if (!memory.data() || stride <= 0) return;
        surface =
            cairo_image_surface_create_for_data(memory.data(), CAIRO_FORMAT_ARGB32, width, height, stride);
        // Cairo reports failure through an error surface rather than null, so the status decides.
        // Clearing the pointer leaves callers one test: a null `surface` means unusable.
        if (cairo_surface_status(surface) == CAIRO_STATUS_SUCCESS) return;
        cairo_surface_destroy(surface);
        surface = nullptr;
    }
    ~PixelSurface() {
        if (surface) cairo_surface_destroy(surface);
    }
    PixelSurface(const PixelSurface&) = delete;
    PixelSurface& operator=(const PixelSurface&) = delete;
};

// The texture's pixels as a Cairo image; empty when it cannot hold them.
std::unique_ptr<PixelSurface> surfaceOf(GdkTexture* texture) {
    auto pixels =
        std::make_unique<PixelSurface>(gdk_texture_get_width(texture), gdk_texture_get_height(texture));
    if (!pixels->surface) return nullptr;
    // GDK writes the memory behind Cairo's back: the flush ends Cairo's own pending work on it
    // first, and marking it dirty afterwards makes Cairo read the new pixels.
    cairo_surface_flush(pixels->surface);
    gdk_texture_download(texture, pixels->memory.data(), static_cast<gsize>(pixels->stride));
    cairo_surface_mark_dirty(pixels->surface);
    return pixels;
}

// The surface's pixel memory, handed over; the surface is gone after.
GBytes* takePixels(PixelSurface& pixels) {
    // The flush completes the drawing in memory, and the surface goes before the memory changes
    // owner. The null pointer keeps the destructor from destroying it again; `stride` stays valid
    // for the caller.
    cairo_surface_flush(pixels.surface);
    cairo_surface_destroy(pixels.surface);
    pixels.surface = nullptr;
    return pixels.memory.release();
}

// An image that takes the surface's pixel memory over, without a copy.
std::shared_ptr<TextureImage> imageOfSurface(PixelSurface& pixels, int width, int height) {
    GBytes* bytes = takePixels(pixels);
    GdkTexture* texture =
        gdk_memory_texture_new(width, height, GDK_MEMORY_DEFAULT, bytes, static_cast<gsize>(pixels.stride));
    auto image = std::make_shared<TextureImage>(texture, bytes, pixels.stride);
    // The image holds references of its own to the texture and the bytes, so the two local ones
    // end here.
    g_object_unref(texture);
    g_bytes_unref(bytes);
    return image;
}

// Cairo tells user data apart by this key's address; its contents do not matter.
const cairo_user_data_key_t kSurfacePixelsKey{};

// A Cairo image over pixels that stay referenced while it lives; Cairo only
// reads them, since nothing draws into this surface.
cairo_surface_t* surfaceOverPixels(GBytes* pixels, int width, int height, int stride) {
    auto* data = static_cast<unsigned char*>(const_cast<void*>(g_bytes_get_data(pixels, nullptr)));
    cairo_surface_t* surface =
        cairo_image_surface_create_for_data(data, CAIRO_FORMAT_ARGB32, width, height, stride);
    // A reference to the pixels is taken only once the surface is known to be good, and the
    // callback drops it when the surface is destroyed. When attaching fails, the callback is not
    // installed, so the reference is dropped by hand below.
    if (cairo_surface_status(surface) == CAIRO_STATUS_SUCCESS &&
        cairo_surface_set_user_data(surface, &kSurfacePixelsKey, g_bytes_ref(pixels), [](void* bytes) {
            g_bytes_unref(static_cast<GBytes*>(bytes));
        }) == CAIRO_STATUS_SUCCESS)
        return surface;
    // Without its pixels' reference the surface takes none either.
    if (cairo_surface_status(surface) == CAIRO_STATUS_SUCCESS) g_bytes_unref(pixels);
    cairo_surface_destroy(surface);
    return nullptr;
}

} // namespace

TextureImage::TextureImage(GdkTexture* texture) : m_texture(GDK_TEXTURE(g_object_ref(texture))) {}

// A null surface here is not final: `cairoSurface` then downloads the texture as it does for the
// other constructor.
TextureImage::TextureImage(GdkTexture* texture, GBytes* pixels, int stride)
    : m_texture(GDK_TEXTURE(g_object_ref(texture))),
      m_surface(surfaceOverPixels(pixels, gdk_texture_get_width(texture), gdk_texture_get_height(texture),
                                  stride)) {}

TextureImage::~TextureImage() {
    if (m_surface) cairo_surface_destroy(m_surface);
    g_object_unref(m_texture);
}

// The returned surface belongs to the image, so a caller that keeps it longer must take a
// reference. A failure is not remembered: the next call tries again.
cairo_surface_t* TextureImage::cairoSurface() const {
    if (m_surface) return m_surface;
    auto pixels = surfaceOf(m_texture);
    if (!pixels) return nullptr;
    int stride = pixels->stride;
    GBytes* bytes = takePixels(*pixels);
    m_surface = surfaceOverPixels(bytes, pixelWidth(), pixelHeight(), stride);
    // The surface holds its own reference by now; if it could not be made, this frees the pixels.
    g_bytes_unref(bytes);
    return m_surface;
}

int TextureImage::pixelWidth() const {
    return gdk_texture_get_width(m_texture);
}

int TextureImage::pixelHeight() const {
    return gdk_texture_get_height(m_texture);
}

// An empty pointer also gives null, since the cast passes null through. The texture is borrowed
// from the image.
GdkTexture* TextureImage::textureOf(const std::shared_ptr<const StillImage>& image) {
    const auto* texture = dynamic_cast<const TextureImage*>(image.get());
    return texture ? texture->texture() : nullptr;
}

std::shared_ptr<TextureImage> TextureImage::scaled(GdkTexture* texture, int width, int height) {
    width = std::max(width, 1);
    height = std::max(height, 1);
    if (gdk_texture_get_width(texture) == width && gdk_texture_get_height(texture) == height)
        return std::make_shared<TextureImage>(texture);
    if (auto image = redrawn(texture, width, height)) return image;
    // The result may therefore differ from the size asked for; its own pixel size is the one to
    // use.
    return std::make_shared<TextureImage>(texture);
}

namespace {

std::shared_ptr<TextureImage> redrawnImage(GdkTexture* texture, int width, int height,
                                           const std::optional<std::array<double, 3>>& plate) {
    width = std::max(width, 1);
    height = std::max(height, 1);
    auto source = surfaceOf(texture);
    if (!source) return nullptr;
    PixelSurface target(width, height);
    if (!target.surface) return nullptr;
    cairo_t* cr = cairo_create(target.surface);
    if (plate) {
        cairo_set_source_rgb(cr, (*plate)[0], (*plate)[1], (*plate)[2]);
        cairo_paint(cr);
    }
    // The axes scale separately, so proportions are the caller's concern: 400 × 200 drawn to 100 ×
    // 100 scales by 0.25 and 0.5. The plate is painted before this, in unscaled coordinates.
    cairo_scale(cr, static_cast<double>(width) / gdk_texture_get_width(texture),
                static_cast<double>(height) / gdk_texture_get_height(texture));
    cairo_set_source_surface(cr, source->surface, 0, 0);
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
    // SOURCE copies the picture's alpha into the new bitmap; OVER blends it with the plate, which
    // keeps the result opaque.
    cairo_set_operator(cr, plate ? CAIRO_OPERATOR_OVER : CAIRO_OPERATOR_SOURCE);
    cairo_paint(cr);
    // The context references the target and, through its pattern, the source. It has to go before
    // the source's memory is freed and the target's is handed over.
    cairo_destroy(cr);
    source.reset();
    return imageOfSurface(target, width, height);
}

} // namespace

std::shared_ptr<TextureImage> TextureImage::redrawn(GdkTexture* texture, int width, int height) {
    return redrawnImage(texture, width, height, std::nullopt);
}

std::shared_ptr<TextureImage> TextureImage::redrawnOver(GdkTexture* texture, int width, int height,
                                                        const std::array<double, 3>& plate) {
    return redrawnImage(texture, width, height, plate);
}

std::shared_ptr<TextureImage> TextureImage::load(const std::filesystem::path& file, int maximumPixels) {
    GError* error = nullptr;
    GdkTexture* texture = gdk_texture_new_from_filename(file.c_str(), &error);
    if (!texture) {
        g_clear_error(&error);
        return nullptr;
    }
    int width = gdk_texture_get_width(texture);
    int height = gdk_texture_get_height(texture);
    int longer = std::max(width, height);
    std::shared_ptr<TextureImage> image;
    if (longer <= maximumPixels) {
        image = std::make_shared<TextureImage>(texture);
    } else {
        // With a maximum of 1000, 4000 × 3000 gives a factor of 0.25 and 1000 × 750. A 4000 × 1
        // strip rounds to a height of 0, which `scaled` raises to 1.
        double factor = static_cast<double>(maximumPixels) / longer;
        image = scaled(texture, static_cast<int>(std::lround(width * factor)),
                       static_cast<int>(std::lround(height * factor)));
    }
    g_object_unref(texture);
    return image;
}

} // namespace morvex
