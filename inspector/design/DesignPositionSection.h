/*
 * Declares a section whose controls are plain members laid out in three rows, filled by refresh()
 * from a context it shares but does not own.
 */
#pragma once

#include "inspector/InspectorField.h"
#include "inspector/design/DesignPanelContext.h"
#include "inspector/design/DesignStyleControls.h"

#include <gtkmm/box.h>

namespace morvex {

// Where a layer sits, its size, rotation, scale and positioning scheme; for
// a layer that holds no other layers also its overflow.
class DesignPositionSection : public Gtk::Box {
  public:
    // The context is kept by reference and must outlive the section.
    explicit DesignPositionSection(DesignPanelContext& context);
    void refresh();

    // The accessors return references to members, so they are valid only as long as the section
    // exists.
    DesignDimensionField& left() { return m_left; }
    DesignDimensionField& top() { return m_top; }
    DesignDimensionField& rotation() { return m_rotation; }
    DesignDimensionField& width() { return m_width; }
    DesignDimensionField& height() { return m_height; }
    DesignStyleMenu& position() { return m_position; }
    InspectorField& scale() { return m_scale; }
    DesignStyleMenu& overflow() { return m_overflow; }

  private:
    DesignPanelContext& m_context;
    // The rows are declared before the controls they hold. Members are destroyed in reverse order,
    // so the controls go first and the rows after them.
    Gtk::Box m_placeRow{Gtk::Orientation::HORIZONTAL, 8};
    Gtk::Box m_sizeRow{Gtk::Orientation::HORIZONTAL, 8};
    Gtk::Box m_schemeRow{Gtk::Orientation::HORIZONTAL, 8};
    DesignDimensionField m_left;
    DesignDimensionField m_top;
    DesignDimensionField m_rotation;
    DesignDimensionField m_width;
    DesignDimensionField m_height;
    DesignStyleMenu m_position;
    InspectorField m_scale;
    DesignStyleMenu m_overflow;
};

} // namespace morvex
