#pragma once

#include "platform/ObserverList.h"

#include <gtkmm/revealer.h>
#include <gtkmm/widget.h>
#include <memory>

namespace morvex {

class AppStore;

// One side panel of the shell: the library on the left, the inspector on the
// right. It is always exactly one panel wide and lays its content into that
// width, so nothing a panel shows (long names, wide lists) can widen or
// resize the window; collapsing slides it out and gives the width back.
class CanvasSidebarHost : public Gtk::Revealer {
  public:
    enum class Side { library, inspector };

    static constexpr int kWidth = 285;

    // `content` is the panel's view; the host keeps it for its own life.
    CanvasSidebarHost(Side side, std::unique_ptr<Gtk::Widget> content);
    ~CanvasSidebarHost() override;
    CanvasSidebarHost(const CanvasSidebarHost&) = delete;
    CanvasSidebarHost& operator=(const CanvasSidebarHost&) = delete;

    Side side() const { return m_side; }
    Gtk::Widget& content() { return *m_content; }
    // Slides in or out; `animated` false jumps.
    void setShown(bool shown, bool animated = true);

  private:
    class FixedWidth;

    Side m_side;
    std::unique_ptr<Gtk::Widget> m_content;
    std::unique_ptr<FixedWidth> m_frame;
};

} // namespace morvex
