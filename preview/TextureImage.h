#pragma once

#include "canvas/CanvasImages.h"

#include <array>
#include <filesystem>
#include <memory>

typedef struct _GdkTexture GdkTexture;

namespace morvex {

// A still picture held as a GDK texture: what a view draws, with its pixel size.
class TextureImage final : public StillImage {
  public:
    // Takes a reference of its own.
    explicit TextureImage(GdkTexture* texture);
    ~TextureImage() override;
    TextureImage(const TextureImage&) = delete;
    TextureImage& operator=(const TextureImage&) = delete;

    GdkTexture* texture() const { return m_texture; }
    int pixelWidth() const;
    int pixelHeight() const;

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
};

} // namespace morvex
