#pragma once

#include "inspector/InspectorField.h"
#include "inspector/design/DesignPanelContext.h"
#include "inspector/design/DesignStyleControls.h"

#include <gtkmm/box.h>

namespace morvex {

// Opacity in percent, written as the CSS fraction, and the blend mode.
class DesignOpacitySection : public Gtk::Box {
  public:
    explicit DesignOpacitySection(DesignPanelContext& context);
    void refresh();

    InspectorField& opacity() { return m_opacity; }
    DesignStyleMenu& blendMode() { return m_blendMode; }

  private:
    DesignPanelContext& m_context;
    Gtk::Box m_row{Gtk::Orientation::HORIZONTAL, 8};
    InspectorField m_opacity;
    DesignStyleMenu m_blendMode;
};

} // namespace morvex
