#pragma once

#include "inspector/design/DesignPanelContext.h"
#include "inspector/design/DesignStyleControls.h"

#include <array>
#include <gtkmm/box.h>
#include <gtkmm/scale.h>
#include <memory>
#include <optional>
#include <string>

namespace morvex {

// The corner radius: all corners at once with a slider and a field, or
// while the panel's `independentCorners` is on, corner by corner.
class DesignCornerSection : public Gtk::Box {
  public:
    explicit DesignCornerSection(DesignPanelContext& context);
    void refresh();

    Gtk::Scale& slider() { return m_slider; }
    DesignDimensionField& uniform() { return m_uniform; }
    // Top left, top right, bottom left, bottom right.
    DesignDimensionField& corner(int index) { return *m_corners.at(index); }
    Gtk::Widget& uniformRow() { return m_uniformRow; }
    Gtk::Widget& cornerRows() { return m_cornerRows; }

  private:
    void sliderMoved();

    DesignPanelContext& m_context;
    Gtk::Box m_uniformRow{Gtk::Orientation::HORIZONTAL, 12};
    Gtk::Scale m_slider;
    DesignDimensionField m_uniform;
    Gtk::Box m_cornerRows{Gtk::Orientation::VERTICAL, 8};
    Gtk::Box m_topRow{Gtk::Orientation::HORIZONTAL, 8};
    Gtk::Box m_bottomRow{Gtk::Orientation::HORIZONTAL, 8};
    std::array<std::unique_ptr<DesignDimensionField>, 4> m_corners;
    // Set while the slider follows the page, so that is not sent back.
    bool m_showingReported = false;
    std::optional<std::string> m_lastSliderRadius;
};

} // namespace morvex
