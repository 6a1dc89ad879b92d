#pragma once

#include "inspector/design/DesignBoxSpacingEditor.h"
#include "inspector/design/DesignPanelContext.h"
#include "inspector/design/DesignStyleControls.h"

#include <gtkmm/box.h>

namespace morvex {

// How a container lays out its children: display type, flex and grid
// alignment and gap (only while the page reports flex or grid), overflow
// and padding.
class DesignDisplaySection : public Gtk::Box {
  public:
    explicit DesignDisplaySection(DesignPanelContext& context);
    void refresh();

    DesignStyleMenu& display() { return m_display; }
    DesignStyleMenu& flexDirection() { return m_flexDirection; }
    DesignStyleMenu& alignItems() { return m_alignItems; }
    DesignStyleMenu& justifyContent() { return m_justifyContent; }
    DesignDimensionField& gap() { return m_gap; }
    DesignStyleMenu& overflow() { return m_overflow; }
    DesignBoxSpacingEditor& padding() { return m_padding; }

  private:
    DesignPanelContext& m_context;
    DesignStyleMenu m_display;
    DesignStyleMenu m_flexDirection;
    DesignStyleMenu m_alignItems;
    DesignStyleMenu m_justifyContent;
    DesignDimensionField m_gap;
    DesignStyleMenu m_overflow;
    DesignBoxSpacingEditor m_padding;
};

} // namespace morvex
