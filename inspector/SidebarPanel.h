#pragma once

#include <gtkmm/box.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/viewport.h>
#include <optional>
#include <string>

namespace morvex {

// The generic sidebar column: header, a 1 px divider, optional controls, the
// content (scrolled by the panel or scrolling itself) and an optional footer,
// on the panel colour. Widgets are the caller's; the panel only places them.
class SidebarPanel : public Gtk::Box {
  public:
    SidebarPanel();

    void setHeader(Gtk::Widget& header);
    // Null: no controls.
    void setControls(Gtk::Widget* controls);
    // `scrollsContent`: the panel scrolls `content` vertically; a new
    // `scrollIdentity` starts again at the top, the same one keeps the
    // position. Otherwise `content` fills the rest and scrolls itself.
    void setContent(Gtk::Widget& content, bool scrollsContent, const std::string& scrollIdentity);
    // Null: no footer.
    void setFooter(Gtk::Widget* footer);

    // The panel's scroller, for callers that reveal a row of the content.
    Gtk::ScrolledWindow& scroller() { return m_scroller; }

  private:
    static void place(Gtk::Box& slot, Gtk::Widget* widget);

    Gtk::Box m_headerSlot;
    Gtk::Box m_divider;
    Gtk::Box m_controlsSlot{Gtk::Orientation::VERTICAL};
    Gtk::Box m_bodySlot{Gtk::Orientation::VERTICAL};
    Gtk::ScrolledWindow m_scroller;
    Gtk::Viewport m_viewport{nullptr, nullptr};
    Gtk::Box m_footerSlot{Gtk::Orientation::VERTICAL};
    std::optional<std::string> m_scrollIdentity;
};

} // namespace morvex
