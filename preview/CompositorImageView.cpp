/*
 * Paints one shared image stretched over the widget's whole area. A different image pointer is
 * stored and queues a redraw, and the next snapshot asks for its texture and draws nothing when
 * there is none.
 */
#include "preview/CompositorImageView.h"

#include "preview/TextureImage.h"

#include <gtkmm/snapshot.h>

namespace morvex {

CompositorImageView::CompositorImageView() : Glib::ObjectBase("MorvexCompositorImageView") {
    // Picking skips this widget, so pointer events reach whatever lies beneath it.
    set_can_target(false);
}

CompositorImageView::~CompositorImageView() = default;

void CompositorImageView::setImage(std::shared_ptr<const StillImage> image) {
    if (image == m_image) return;
    m_image = std::move(image);
    queue_draw();
}

bool CompositorImageView::hasPresentedImage() const {
    return TextureImage::textureOf(m_image) != nullptr;
}

void CompositorImageView::snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) {
    GdkTexture* texture = TextureImage::textureOf(m_image);
    if (!texture) return;
    graphene_rect_t bounds =
        GRAPHENE_RECT_INIT(0.f, 0.f, static_cast<float>(get_width()), static_cast<float>(get_height()));
    gtk_snapshot_append_texture(snapshot->gobj(), texture, &bounds);
}

} // namespace morvex
