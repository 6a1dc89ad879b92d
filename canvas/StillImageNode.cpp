/*
 * Builds the render node for a still's image and caches it in two layers. The picture is recorded
 * once at the origin, and a second node moves it to where the still lies. A change of position
 * alone replaces only the second node, while a new image, size, pixel scale or renderer choice
 * rebuilds both.
 */
#include "canvas/StillImageNode.h"

#include "preview/TextureImage.h"

#include <utility>

namespace morvex {

bool drawnWithCairo(GtkWidget* host) {
    GtkNative* native = gtk_widget_get_native(host);
    GskRenderer* renderer = native ? gtk_native_get_renderer(native) : nullptr;
    return renderer && GSK_IS_CAIRO_RENDERER(renderer);
}

GskRenderNode* stillImageNode(const TextureImage& image, const graphene_rect_t& area, bool withCairo,
                              int pixelScale) {
    cairo_surface_t* surface = withCairo ? image.cairoSurface() : nullptr;
    // An empty area also takes the texture path, which keeps the divisions by its size below from
    // dividing by zero.
    if (!surface || area.size.width <= 0 || area.size.height <= 0)
        return gsk_texture_node_new(image.texture(), &area);
    GskRenderNode* node = gsk_cairo_node_new(&area);
    cairo_t* cr = gsk_cairo_node_get_draw_context(node);
    // Stretched, the texture node's own way of drawing, so the picture is the
    // same; on whole pixels at the picture's own size Cairo copies it as it is.
    cairo_pattern_t* pattern = cairo_pattern_create_for_surface(surface);
    cairo_pattern_set_extend(pattern, CAIRO_EXTEND_PAD);
    cairo_matrix_t matrix;
    // A pattern matrix maps from the drawing to the picture, so the scale is pixels per point: 200
    // pixels over 100 points gives 2.
    if (pixelScale > 0)
        cairo_matrix_init_scale(&matrix, pixelScale, pixelScale);
    else
        cairo_matrix_init_scale(&matrix, image.pixelWidth() / area.size.width,
                                image.pixelHeight() / area.size.height);
    // Applied before the scale, this brings the area's top left corner to pixel (0, 0).
    cairo_matrix_translate(&matrix, -area.origin.x, -area.origin.y);
    cairo_pattern_set_matrix(pattern, &matrix);
    cairo_set_source(cr, pattern);
    // The context holds its own reference to the pattern by now.
    cairo_pattern_destroy(pattern);
    cairo_rectangle(cr, area.origin.x, area.origin.y, area.size.width, area.size.height);
    cairo_fill(cr);
    cairo_destroy(cr);
    return node;
}

StillImageNodeCache::~StillImageNodeCache() {
    clear();
}

GskRenderNode* StillImageNodeCache::node(const std::shared_ptr<const TextureImage>& image,
                                         const graphene_rect_t& area, bool withCairo, int pixelScale) {
    bool samePicture = m_picture && image == m_image && withCairo == m_withCairo &&
                       pixelScale == m_pixelScale && graphene_size_equal(&area.size, &m_area.size);
    if (samePicture && graphene_point_equal(&area.origin, &m_area.origin)) return m_placed;
    if (!samePicture) {
        clear();
        graphene_rect_t atOrigin = GRAPHENE_RECT_INIT(0, 0, area.size.width, area.size.height);
        m_picture = stillImageNode(*image, atOrigin, withCairo, pixelScale);
        m_image = image;
        m_withCairo = withCairo;
        m_pixelScale = pixelScale;
    } else if (m_placed) {
        gsk_render_node_unref(std::exchange(m_placed, nullptr));
    }
    m_area = area;
    // The identity is no transform at all, and makes no node.
    GskTransform* move = gsk_transform_translate(nullptr, &area.origin);
    // Both branches give `m_placed` a reference of its own, even when it is the same node as
    // `m_picture`, so `clear` can release each separately.
    m_placed = move ? gsk_transform_node_new(m_picture, move) : gsk_render_node_ref(m_picture);
    if (move) gsk_transform_unref(move);
    return m_placed;
}

void StillImageNodeCache::clear() {
    if (m_placed) gsk_render_node_unref(m_placed);
    if (m_picture) gsk_render_node_unref(m_picture);
    m_placed = m_picture = nullptr;
    m_image.reset();
}

} // namespace morvex
