#pragma once

#include <gtk/gtk.h>
#include <memory>

namespace morvex {

class TextureImage;

// Whether `host` is drawn by GTK's Cairo renderer, as it is where the only GL
// is software.
bool drawnWithCairo(GtkWidget* host);

// A node that draws `image` over `area`, with a reference for the caller:
// stretched over it, as a texture node does, or, with a `pixelScale` of that
// many pixels a point, from the area's top left corner at its own size, its
// edge pixels extended to the area's edges, where the area may be a pixel
// wider or taller than the image. For the Cairo renderer it paints the
// image's Cairo surface instead: GTK 4.8's Cairo renderer converts a
// texture's every pixel through floating point at each frame it draws it,
// even where the texture is clipped away, which on a page of a thousand
// stills cost more than the rest of the frame.
GskRenderNode* stillImageNode(const TextureImage& image, const graphene_rect_t& area, bool withCairo,
                              int pixelScale = 0);

// The node a still last drew its image with, made again only when the image,
// its size or the renderer changes, and moved otherwise: a frame that hands
// the renderer the same node leaves it nothing to draw there, where a new
// Cairo node is drawn again whole; and while a pan moves the still, a move
// costs a frame less than recording its picture again. Main thread only.
class StillImageNodeCache {
  public:
    StillImageNodeCache() = default;
    ~StillImageNodeCache();
    StillImageNodeCache(const StillImageNodeCache&) = delete;
    StillImageNodeCache& operator=(const StillImageNodeCache&) = delete;

    // Owned by the cache; good until the next call or `clear`.
    GskRenderNode* node(const std::shared_ptr<const TextureImage>& image, const graphene_rect_t& area,
                        bool withCairo, int pixelScale = 0);
    void clear();

  private:
    std::shared_ptr<const TextureImage> m_image;
    graphene_rect_t m_area{};
    bool m_withCairo = false;
    int m_pixelScale = 0;
    // The picture at the origin, and it moved to the area.
    GskRenderNode* m_picture = nullptr;
    GskRenderNode* m_placed = nullptr;
};

} // namespace morvex
