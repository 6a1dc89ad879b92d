#include "canvas/PanPictures.h"

#include "canvas/StillImageNode.h"
#include "preview/TextureImage.h"

#include <algorithm>
#include <cmath>
#include <gtk/gtk.h>

namespace morvex {

PanPictures::PanPictures(MainQueue& queue, std::function<void()> settled)
    : m_queue(queue), m_settled(std::move(settled)) {}

PanPictures::~PanPictures() {
    clear();
}

void PanPictures::cameraDrawn(const CanvasCamera& camera) {
    std::optional<CanvasCamera> last = std::exchange(m_lastCamera, camera);
    if (!last || *last == camera) return;
    if (last->scale != camera.scale) {
        m_settle.cancel();
        clear();
        return;
    }
    m_lastStep = m_queue.now();
    if (!panning()) settleAfter(kSettle);
}

void PanPictures::settleAfter(std::chrono::milliseconds delay) {
    m_settle = m_queue.postAfter(delay, [this] {
        auto still = std::chrono::duration_cast<std::chrono::milliseconds>(m_queue.now() - m_lastStep);
        if (still < kSettle)
            settleAfter(kSettle - still);
        else
            settle();
    });
}

void PanPictures::settle() {
    m_settle.cancel();
    clear();
    if (m_settled) m_settled();
}

void PanPictures::clear() {
    m_pictures.clear();
}

void PanPictures::forget(GtkWidget* child) {
    m_pictures.erase(child);
}

namespace {

// The child's own origin in the host's coordinates, as its allocation places it.
CanvasRect allocatedRect(GtkWidget* host, GtkWidget* child) {
    graphene_point_t origin = GRAPHENE_POINT_INIT(0.f, 0.f), placed;
    if (!gtk_widget_compute_point(child, host, &origin, &placed)) placed = origin;
    return {placed.x, placed.y, static_cast<double>(gtk_widget_get_width(child)),
            static_cast<double>(gtk_widget_get_height(child))};
}

} // namespace

PanPictures::Picture PanPictures::take(GtkWidget* host, GtkWidget* child) {
    Picture picture{nullptr, {}, allocatedRect(host, child)};
    // A view being typed into shows every key at once.
    if (gtk_widget_get_state_flags(child) & GTK_STATE_FLAG_FOCUS_WITHIN) return picture;
    GtkNative* native = gtk_widget_get_native(host);
    GskRenderer* renderer = native ? gtk_native_get_renderer(native) : nullptr;
    if (!renderer) return picture;
    GtkSnapshot* own = gtk_snapshot_new();
    gtk_widget_snapshot_child(host, child, own);
    GskRenderNode* node = gtk_snapshot_free_to_node(own);
    if (!node) return picture;
    graphene_rect_t drawn;
    gsk_render_node_get_bounds(node, &drawn);
    int scale = std::max(gtk_widget_get_scale_factor(host), 1);
    // On whole pixels: moved by whole pixels, as wheel steps move the
    // camera, the picture's pixels are the very pixels the view would draw.
    double left = std::floor(drawn.origin.x * scale), top = std::floor(drawn.origin.y * scale);
    double right = std::ceil((drawn.origin.x + drawn.size.width) * scale);
    double bottom = std::ceil((drawn.origin.y + drawn.size.height) * scale);
    // A view zoomed in past the window's size would cost more memory as a
    // picture than it saves drawing.
    double hostPixels =
        static_cast<double>(gtk_widget_get_width(host)) * gtk_widget_get_height(host) * scale * scale;
    if (right <= left || bottom <= top || (right - left) * (bottom - top) > hostPixels) {
        gsk_render_node_unref(node);
        return picture;
    }
    // The identity is no transform at all, and makes no node.
    if (scale != 1) {
        GskTransform* scaling =
            gsk_transform_scale(nullptr, static_cast<float>(scale), static_cast<float>(scale));
        GskRenderNode* scaled = gsk_transform_node_new(node, scaling);
        gsk_transform_unref(scaling);
        gsk_render_node_unref(std::exchange(node, scaled));
    }
    graphene_rect_t viewport =
        GRAPHENE_RECT_INIT(static_cast<float>(left), static_cast<float>(top),
                           static_cast<float>(right - left), static_cast<float>(bottom - top));
    GdkTexture* texture = gsk_renderer_render_texture(renderer, node, &viewport);
    gsk_render_node_unref(node);
    picture.image = std::make_shared<TextureImage>(texture);
    g_object_unref(texture);
    picture.bounds = {left / scale, top / scale, (right - left) / scale, (bottom - top) / scale};
    return picture;
}

void PanPictures::draw(GtkWidget* host, GtkWidget* child, GtkSnapshot* snapshot) {
    if (!panning()) {
        gtk_widget_snapshot_child(host, child, snapshot);
        return;
    }
    auto found = m_pictures.find(child);
    if (found == m_pictures.end()) found = m_pictures.emplace(child, take(host, child)).first;
    Picture& picture = found->second;
    CanvasRect placement = allocatedRect(host, child);
    bool fits = picture.image && placement.width == picture.placement.width &&
                placement.height == picture.placement.height;
    if (!fits) {
        // Live until the pan ends, rather than a picture taken every frame.
        picture.image.reset();
        gtk_widget_snapshot_child(host, child, snapshot);
        return;
    }
    graphene_rect_t at = GRAPHENE_RECT_INIT(
        static_cast<float>(picture.bounds.x + placement.x - picture.placement.x),
        static_cast<float>(picture.bounds.y + placement.y - picture.placement.y),
        static_cast<float>(picture.bounds.width), static_cast<float>(picture.bounds.height));
    // Its own pixels at the window's: a Cairo renderer copies them as they are.
    GskRenderNode* node = stillImageNode(*picture.image, at, drawnWithCairo(host),
                                         std::max(gtk_widget_get_scale_factor(host), 1));
    gtk_snapshot_append_node(snapshot, node);
    gsk_render_node_unref(node);
}

} // namespace morvex
