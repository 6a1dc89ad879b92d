#pragma once

#include "preview/ArtboardGeometry.h"
#include "preview/CompositorImageView.h"

#include <gtkmm/widget.h>

typedef struct _GtkWidget GtkWidget;

namespace morvex {

// Holds a live artboard's web views and the covers over them. It takes the
// zoomed size on screen and lays every child out at the page's own size,
// drawn through a scale, so the page never lays out again while zooming.
// Children, bottom to top: the page, the previous page kept in front of
// it, the loading plate, the still image, the background image.
class ArtboardScaleHost : public Gtk::Widget {
  public:
    ArtboardScaleHost();
    ~ArtboardScaleHost() override;

    void setGeometry(const ScaleHostGeometry& geometry);
    const ScaleHostGeometry& geometry() const { return m_geometry; }
    // The web views shown; none leaves the tree.
    void setBrowsers(GtkWidget* page, GtkWidget* representationCover);
    GtkWidget* page() const { return m_page; }
    GtkWidget* representationCover() const { return m_cover; }

    Gtk::Widget& loadingCover();
    CompositorImageView& snapshotView() { return m_snapshotView; }
    CompositorImageView& backgroundPreview() { return m_backgroundPreview; }
    void setLoadingColour(const Gdk::RGBA& colour);

  protected:
    Gtk::SizeRequestMode get_request_mode_vfunc() const override;
    void measure_vfunc(Gtk::Orientation orientation, int forSize, int& minimum, int& natural,
                       int& minimumBaseline, int& naturalBaseline) const override;
    void size_allocate_vfunc(int width, int height, int baseline) override;

  private:
    class Plate;

    void place(GtkWidget* browser, GtkWidget* below);

    ScaleHostGeometry m_geometry;
    GtkWidget* m_page = nullptr;
    GtkWidget* m_cover = nullptr;
    std::unique_ptr<Plate> m_loadingCover;
    CompositorImageView m_snapshotView;
    CompositorImageView m_backgroundPreview;
};

} // namespace morvex
