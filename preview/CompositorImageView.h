#pragma once

#include "canvas/CanvasImages.h"

#include <gtkmm/widget.h>
#include <memory>

namespace morvex {

// One still image drawn to fill the view, scaled, never animated. Used over
// a live page while it loads, under a notice, and while it is suspended.
class CompositorImageView : public Gtk::Widget {
  public:
    CompositorImageView();
    ~CompositorImageView() override;

    const std::shared_ptr<const StillImage>& image() const { return m_image; }
    // The same image again changes nothing.
    void setImage(std::shared_ptr<const StillImage> image);
    // An image that can be drawn is set.
    bool hasPresentedImage() const;

  protected:
    void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) override;

  private:
    std::shared_ptr<const StillImage> m_image;
};

} // namespace morvex
