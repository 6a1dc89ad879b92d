/*
 * Stacks borrowed web views and its own covers as children of one widget and draws them through a
 * shared scale. New geometry or new browsers only queue an allocation; the allocation then gives
 * each visible child the unscaled layout size and a transform to the size on screen. The plate and
 * the image views stay children until the destructor, while the browsers come and go through
 * `setBrowsers`.
 */
#include "preview/ArtboardScaleHost.h"

#include <algorithm>
#include <cmath>
#include <gtk/gtk.h>
#include <gtkmm/snapshot.h>

namespace morvex {

// A plain plate in one colour.
class ArtboardScaleHost::Plate : public Gtk::Widget {
  public:
    Plate() : Glib::ObjectBase("MorvexCoverPlate") { set_can_target(false); }
    Gdk::RGBA colour{0.22, 0.22, 0.22, 1};

  protected:
    void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) override {
        graphene_rect_t bounds =
            GRAPHENE_RECT_INIT(0.f, 0.f, static_cast<float>(get_width()), static_cast<float>(get_height()));
        snapshot->append_color(colour, &bounds);
    }
};

ArtboardScaleHost::ArtboardScaleHost()
    : Glib::ObjectBase("MorvexArtboardScaleHost"), m_loadingCover(std::make_unique<Plate>()) {
    // Parenting order is stacking order: each call appends a last child, and later children are
    // drawn over earlier ones.
    m_loadingCover->set_parent(*this);
    m_snapshotView.set_parent(*this);
    m_snapshotView.set_visible(false);
    m_backgroundPreview.set_parent(*this);
    m_backgroundPreview.set_visible(false);
}

ArtboardScaleHost::~ArtboardScaleHost() {
    // The web views belong to their browsers, which outlive this view in a pool.
    setBrowsers(nullptr, nullptr);
    // GTK needs a widget's children unparented before the widget itself is finalized.
    m_loadingCover->unparent();
    m_snapshotView.unparent();
    m_backgroundPreview.unparent();
}

void ArtboardScaleHost::setGeometry(const ScaleHostGeometry& geometry) {
    if (geometry == m_geometry) return;
    m_geometry = geometry;
    queue_allocate();
}

void ArtboardScaleHost::place(GtkWidget* browser, GtkWidget* below) {
    if (!browser) return;
    GtkWidget* host = GTK_WIDGET(gobj());
    // GTK inserts only a widget that has no parent or is already under this host. Unparenting
    // drops the old parent's reference, so the browser must be held elsewhere.
    if (GtkWidget* parent = gtk_widget_get_parent(browser); parent && parent != host)
        gtk_widget_unparent(browser);
    // Moves a child that is already here.
    gtk_widget_insert_before(browser, host, below);
}

void ArtboardScaleHost::setBrowsers(GtkWidget* page, GtkWidget* representationCover) {
    // A browser that only changes role, such as the old page becoming the cover, stays parented.
    // The parent check passes over one that another host has taken since.
    for (GtkWidget* old : {m_page, m_cover})
        if (old && old != page && old != representationCover &&
            gtk_widget_get_parent(old) == GTK_WIDGET(gobj()))
            gtk_widget_unparent(old);
    m_page = page;
    m_cover = representationCover;
    GtkWidget* covers = GTK_WIDGET(m_loadingCover->gobj());
    // The cover goes in first because the page is then placed just beneath it.
    place(m_cover, covers);
    place(m_page, m_cover ? m_cover : covers);
    queue_allocate();
}

Gtk::Widget& ArtboardScaleHost::loadingCover() {
    return *m_loadingCover;
}

void ArtboardScaleHost::setLoadingColour(const Gdk::RGBA& colour) {
    m_loadingCover->colour = colour;
    m_loadingCover->queue_draw();
}

Gtk::SizeRequestMode ArtboardScaleHost::get_request_mode_vfunc() const {
    return Gtk::SizeRequestMode::CONSTANT_SIZE;
}

void ArtboardScaleHost::measure_vfunc(Gtk::Orientation, int, int& minimum, int& natural, int& minimumBaseline,
                                      int& naturalBaseline) const {
    // Asks for no space of its own, so the page's layout size never pushes on the parent; -1 means
    // no baseline.
    minimum = natural = 0;
    minimumBaseline = naturalBaseline = -1;
}

void ArtboardScaleHost::size_allocate_vfunc(int, int, int) {
    // Allocation takes whole pixels, and at least 1 keeps the divisions below defined. Bounds
    // 400.4 wide in a frame of 200.2 are laid out at 400 and scaled by 0.5005, so rounding leaves
    // no gap on screen.
    int width = std::max(1, static_cast<int>(std::lround(m_geometry.bounds.width)));
    int height = std::max(1, static_cast<int>(std::lround(m_geometry.bounds.height)));
    // From the laid-out size to the size on screen.
    auto scaleX = static_cast<float>(m_geometry.frame.width / width);
    auto scaleY = static_cast<float>(m_geometry.frame.height / height);
    for (GtkWidget* child = gtk_widget_get_first_child(GTK_WIDGET(gobj())); child;
         child = gtk_widget_get_next_sibling(child)) {
        if (!gtk_widget_get_visible(child)) continue;
        int minimum = 0, natural = 0;
        // The results go unused: GTK expects a widget to be measured before it is allocated.
        gtk_widget_measure(child, GTK_ORIENTATION_HORIZONTAL, -1, &minimum, &natural, nullptr, nullptr);
        gtk_widget_measure(child, GTK_ORIENTATION_VERTICAL, width, &minimum, &natural, nullptr, nullptr);
        // Takes the transform.
        gtk_widget_allocate(child, width, height, -1, gsk_transform_scale(nullptr, scaleX, scaleY));
    }
}

} // namespace morvex
