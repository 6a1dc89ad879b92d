#pragma once

#include "canvas/CanvasImages.h"

#include <array>
#include <filesystem>
#include <memory>

typedef struct _GdkTexture GdkTexture;
typedef struct _GBytes GBytes;
typedef struct _cairo_surface cairo_surface_t;

namespace morvex {

// A still picture held as a GDK texture: what a view draws, with its pixel size.
class TextureImage final : public StillImage {
  public:
    // Takes a reference of its own.
    explicit TextureImage(GdkTexture* texture);
    // The same over `pixels`, the texture's own memory (premultiplied ARGB in
    // native order, GDK's default format, rows `stride` bytes apart), which
    // Cairo then draws from without a copy. Takes references of its own.
    TextureImage(GdkTexture* texture, GBytes* pixels, int stride);
    ~TextureImage() override;
    TextureImage(const TextureImage&) = delete;
    TextureImage& operator=(const TextureImage&) = delete;

    GdkTexture* texture() const { return m_texture; }
    int pixelWidth() const;
    int pixelHeight() const;
    // The pixels as a Cairo image, for a renderer that draws with Cairo: GTK's
    // own Cairo renderer converts every pixel of a texture again, through
    // floating point, at each frame that shows it. Made once, on first use,
    // where the texture's memory is not at hand. Main thread only.
    cairo_surface_t* cairoSurface() const;

    // The texture of an image made by these views; none for any other image.
    static GdkTexture* textureOf(const std::shared_ptr<const StillImage>& image);
    // The picture scaled smoothly to `width` × `height` pixels (at least 1 × 1),
    // or unchanged when no bitmap that large can be made.
    static std::shared_ptr<TextureImage> scaled(GdkTexture* texture, int width, int height);
    // The same, always drawn into a new 8-bit bitmap, also at the picture's
    // own size: the copy holds exactly its pixels, whatever held the source.
    // None when either bitmap is too large to make.
    static std::shared_ptr<TextureImage> redrawn(GdkTexture* texture, int width, int height);
    // The same over an opaque plate of the colour (red, green, blue in 0…1),
    // which shows where the picture is transparent.
    static std::shared_ptr<TextureImage> redrawnOver(GdkTexture* texture, int width, int height,
                                                     const std::array<double, 3>& plate);
    // The file decoded with its longer side at most `maximumPixels`; none when unreadable.
    static std::shared_ptr<TextureImage> load(const std::filesystem::path& file, int maximumPixels);

  private:
    GdkTexture* m_texture;
    mutable cairo_surface_t* m_surface = nullptr;
};

} // namespace morvex
