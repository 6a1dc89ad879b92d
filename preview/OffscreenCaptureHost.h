#pragma once

#include <gtkmm/widget.h>
#include <memory>
#include <vector>

namespace morvex {

// Where capture views render out of sight. A web view paints, runs its
// animation frames and takes snapshots only while it is mapped in a
// presented window; hidden, unmapped or transparent it stalls. So this
// widget, which takes no room of its own, sits in a document window and lays
// its children out far outside its clipped bounds: they run as if on screen
// and nothing of them shows. Main thread only.
class OffscreenCaptureHost : public Gtk::Widget {
  public:
    OffscreenCaptureHost();
    ~OffscreenCaptureHost() override;
    OffscreenCaptureHost(const OffscreenCaptureHost&) = delete;
    OffscreenCaptureHost& operator=(const OffscreenCaptureHost&) = delete;

    // Lays `view` out at `width` × `height` points until it is removed.
    void add(Gtk::Widget& view, int width, int height);
    void remove(Gtk::Widget& view);
    // The host is in a window on screen, where its children render.
    bool isPresented() const { return get_mapped(); }
    // Expires with the host, so a capture outliving its window lets go of it.
    std::weak_ptr<const void> lifetime() const { return m_lifetime; }

  protected:
    Gtk::SizeRequestMode get_request_mode_vfunc() const override;
    void measure_vfunc(Gtk::Orientation orientation, int forSize, int& minimum, int& natural,
                       int& minimumBaseline, int& naturalBaseline) const override;
    void size_allocate_vfunc(int width, int height, int baseline) override;

  private:
    struct Child {
        Gtk::Widget* view;
        int width;
        int height;
    };
    std::vector<Child> m_children;
    std::shared_ptr<const void> m_lifetime = std::make_shared<int>(0);
};

} // namespace morvex
