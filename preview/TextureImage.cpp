#include "preview/TextureImage.h"

#include <algorithm>
#include <cairo.h>
#include <cmath>
#include <gdk/gdk.h>
#include <vector>

namespace morvex {
namespace {

// The texture's pixels as a Cairo image (premultiplied ARGB, native order);
// none when Cairo cannot hold an image that large.
cairo_surface_t* surfaceOf(GdkTexture* texture) {
    int width = gdk_texture_get_width(texture);
    int height = gdk_texture_get_height(texture);
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(surface);
        return nullptr;
    }
    cairo_surface_flush(surface);
    gdk_texture_download(texture, cairo_image_surface_get_data(surface),
                         static_cast<gsize>(cairo_image_surface_get_stride(surface)));
    cairo_surface_mark_dirty(surface);
    return surface;
}

GdkTexture* textureOfSurface(cairo_surface_t* surface) {
    cairo_surface_flush(surface);
    int width = cairo_image_surface_get_width(surface);
    int height = cairo_image_surface_get_height(surface);
    int stride = cairo_image_surface_get_stride(surface);
    GBytes* bytes = g_bytes_new(cairo_image_surface_get_data(surface), static_cast<gsize>(stride) * height);
    GdkTexture* texture =
        gdk_memory_texture_new(width, height, GDK_MEMORY_DEFAULT, bytes, static_cast<gsize>(stride));
    g_bytes_unref(bytes);
    return texture;
}

} // namespace

TextureImage::TextureImage(GdkTexture* texture) : m_texture(GDK_TEXTURE(g_object_ref(texture))) {}

TextureImage::~TextureImage() {
    g_object_unref(m_texture);
}

int TextureImage::pixelWidth() const {
    return gdk_texture_get_width(m_texture);
}

int TextureImage::pixelHeight() const {
    return gdk_texture_get_height(m_texture);
}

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
    return std::make_shared<TextureImage>(texture);
}

std::shared_ptr<TextureImage> TextureImage::redrawn(GdkTexture* texture, int width, int height) {
    width = std::max(width, 1);
    height = std::max(height, 1);
    cairo_surface_t* source = surfaceOf(texture);
    if (!source) return nullptr;
    cairo_surface_t* target = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    if (cairo_surface_status(target) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(target);
        cairo_surface_destroy(source);
        return nullptr;
    }
    cairo_t* cr = cairo_create(target);
    cairo_scale(cr, static_cast<double>(width) / gdk_texture_get_width(texture),
                static_cast<double>(height) / gdk_texture_get_height(texture));
    cairo_set_source_surface(cr, source, 0, 0);
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_paint(cr);
    cairo_destroy(cr);
    cairo_surface_destroy(source);
    GdkTexture* result = textureOfSurface(target);
    cairo_surface_destroy(target);
    auto image = std::make_shared<TextureImage>(result);
    g_object_unref(result);
    return image;
}

std::shared_ptr<TextureImage> TextureImage::scaledToWidth(GdkTexture* texture, int width) {
    double factor = static_cast<double>(std::max(width, 1)) / gdk_texture_get_width(texture);
    return scaled(texture, std::max(width, 1),
                  static_cast<int>(std::lround(gdk_texture_get_height(texture) * factor)));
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
        double factor = static_cast<double>(maximumPixels) / longer;
        image = scaled(texture, static_cast<int>(std::lround(width * factor)),
                       static_cast<int>(std::lround(height * factor)));
    }
    g_object_unref(texture);
    return image;
}

} // namespace morvex
