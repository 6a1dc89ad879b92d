#pragma once

#include "inspector/design/DesignPanelContext.h"

#include <gtkmm/box.h>
#include <string>
#include <string_view>

namespace morvex {

class InspectorColorRow;
class InspectorField;
class InspectorMenu;

// Width, colour and style of the border, for all four sides at once or for
// the side chosen in the side menu; each change sends one property.
class DesignBorderSection : public Gtk::Box {
  public:
    explicit DesignBorderSection(DesignPanelContext& context);

    void refresh();

    InspectorField& widthField() { return *m_width; }
    InspectorMenu& sideMenu() { return *m_side; }
    InspectorColorRow& colorRow() { return *m_color; }
    InspectorMenu& styleMenu() { return *m_style; }

  private:
    // One border property of the chosen side.
    void send(std::string_view property, const std::string& value);

    DesignPanelContext& m_context;
    InspectorField* m_width = nullptr;
    InspectorMenu* m_side = nullptr;
    InspectorColorRow* m_color = nullptr;
    InspectorMenu* m_style = nullptr;
};

} // namespace morvex
