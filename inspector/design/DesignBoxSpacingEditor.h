#pragma once

#include "inspector/InspectorField.h"
#include "inspector/InspectorIconButton.h"
#include "inspector/design/DesignPanelContext.h"

#include <array>
#include <gtkmm/box.h>
#include <gtkmm/label.h>
#include <memory>
#include <string>
#include <vector>

namespace morvex {

// A four-sided spacing shorthand ("padding", "margin") as a horizontal and a
// vertical field, or after the header toggle as four side fields. Every
// commit sends the whole four-value shorthand as one style.
class DesignBoxSpacingEditor : public Gtk::Box {
  public:
    // `title` is the caption ("Padding") and the first word of every tooltip.
    DesignBoxSpacingEditor(DesignPanelContext& context, std::string title, std::string property);

    void refresh();

    bool independent() const { return m_independent; }
    void setIndependent(bool independent);
    InspectorIconButton& toggle() { return m_toggle; }
    // "H" and "V".
    InspectorField& axisField(int axis) { return *m_axes.at(axis); }
    // Top, right, bottom, left.
    InspectorField& sideField(int side) { return *m_sides.at(side); }

  private:
    struct FieldSpan {
        std::string label;
        std::string word;
        std::vector<int> sides;
    };
    std::unique_ptr<InspectorField> makeField(const FieldSpan& span);
    std::string css() const;
    void showMode();

    DesignPanelContext& m_context;
    std::string m_title;
    std::string m_property;
    bool m_independent = false;
    std::string m_selectionID;
    std::vector<FieldSpan> m_axisSpans;
    std::vector<FieldSpan> m_sideSpans;
    Gtk::Box m_header{Gtk::Orientation::HORIZONTAL, 0};
    Gtk::Label m_caption;
    InspectorIconButton m_toggle;
    Gtk::Box m_axisRow{Gtk::Orientation::HORIZONTAL, 8};
    Gtk::Box m_sideRow{Gtk::Orientation::HORIZONTAL, 8};
    std::array<std::unique_ptr<InspectorField>, 2> m_axes;
    std::array<std::unique_ptr<InspectorField>, 4> m_sides;
};

} // namespace morvex
