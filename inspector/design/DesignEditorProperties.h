/*
 * Declares a panel that keeps one report and its own choices in a single context shared by ten
 * sections. Each section sits in a frame with a title, and four of the frames carry a button in
 * their header. A report enters through show and flows from the context to the frames, buttons and
 * sections. Declaration order matters among the private members, since it sets the order of
 * construction and destruction.
 */
#pragma once

#include "inspector/InspectorIconButton.h"
#include "inspector/InspectorSection.h"
#include "inspector/design/DesignPanelContext.h"

#include <gtkmm/box.h>
#include <memory>
#include <optional>
#include <string>

namespace morvex {

// Forward declarations are enough for the pointers and accessors below; code that calls into a
// section includes that section's own header.
class DesignAdvancedSection;
class DesignBorderSection;
class DesignCornerSection;
class DesignDisplaySection;
class DesignFillSection;
class DesignImageSection;
class DesignOpacitySection;
class DesignPositionSection;
class DesignShadowSection;
class DesignTypographySection;

// The CSS properties of what is selected in a design page, or of the page's
// root element, as a column of sections. Every change leaves through the
// input's send as one editor command; nothing shown is kept between reports.
class DesignEditorProperties : public Gtk::Box {
  public:
    DesignEditorProperties();
    // Declared without a body because the unique_ptr members point to types that are incomplete
    // here.
    ~DesignEditorProperties() override;

    // Shows the latest report. Choices of the panel itself (corner mode,
    // border side, gradient being edited) start afresh for another layer.
    void show(DesignPropertiesInput input);

    // Read-only from outside: a new report has to go through show, which also updates visibility
    // and redraws.
    const DesignPanelContext& context() const { return m_context; }

    InspectorSection& positionFrame() { return m_positionFrame; }
    InspectorSection& displayFrame() { return m_displayFrame; }
    InspectorSection& typographyFrame() { return m_typographyFrame; }
    InspectorSection& imageFrame() { return m_imageFrame; }
    InspectorSection& cornerFrame() { return m_cornerFrame; }
    InspectorSection& opacityFrame() { return m_opacityFrame; }
    InspectorSection& fillFrame() { return m_fillFrame; }
    InspectorSection& borderFrame() { return m_borderFrame; }
    InspectorSection& shadowFrame() { return m_shadowFrame; }
    InspectorSection& advancedFrame() { return m_advancedFrame; }

    InspectorIconButton& independentCornersButton() { return m_cornersButton; }
    InspectorIconButton& fillButton() { return m_fillButton; }
    InspectorIconButton& borderButton() { return m_borderButton; }
    InspectorIconButton& shadowButton() { return m_shadowButton; }

    // The pointers are filled in the constructor and never reset, so these references stay valid
    // as long as the panel does.
    DesignPositionSection& position() { return *m_position; }
    DesignDisplaySection& display() { return *m_display; }
    DesignTypographySection& typography() { return *m_typography; }
    DesignImageSection& image() { return *m_image; }
    DesignCornerSection& corners() { return *m_corners; }
    DesignOpacitySection& opacity() { return *m_opacity; }
    DesignFillSection& fill() { return *m_fill; }
    DesignBorderSection& border() { return *m_border; }
    DesignShadowSection& shadow() { return *m_shadow; }
    DesignAdvancedSection& advanced() { return *m_advanced; }

  private:
    void toggleIndependentCorners();
    void fillAction();
    void borderAction();
    void shadowAction();
    // Reads the stored report, so it runs after show has moved the new one in.
    void updateHeaderActions();
    // Relies on the frames' visibility being set for the current report.
    void refreshSections();

    // Keep this ahead of the sections: they are constructed with a reference to it, and members
    // are destroyed in reverse order, so it outlives them.
    DesignPanelContext m_context;
    // Empty until the first show, so the first report counts as a new selection whatever its id
    // is.
    std::optional<std::string> m_selectionID;

    // Declared before the buttons and sections placed inside them, so at destruction the contents
    // go first.
    InspectorSection m_positionFrame;
    InspectorSection m_displayFrame;
    InspectorSection m_typographyFrame;
    InspectorSection m_imageFrame;
    InspectorSection m_cornerFrame;
    InspectorSection m_opacityFrame;
    InspectorSection m_fillFrame;
    InspectorSection m_borderFrame;
    InspectorSection m_shadowFrame;
    InspectorSection m_advancedFrame;

    InspectorIconButton m_cornersButton;
    InspectorIconButton m_fillButton;
    InspectorIconButton m_borderButton;
    InspectorIconButton m_shadowButton;

    std::unique_ptr<DesignPositionSection> m_position;
    std::unique_ptr<DesignDisplaySection> m_display;
    std::unique_ptr<DesignTypographySection> m_typography;
    std::unique_ptr<DesignImageSection> m_image;
    std::unique_ptr<DesignCornerSection> m_corners;
    std::unique_ptr<DesignOpacitySection> m_opacity;
    std::unique_ptr<DesignFillSection> m_fill;
    std::unique_ptr<DesignBorderSection> m_border;
    std::unique_ptr<DesignShadowSection> m_shadow;
    std::unique_ptr<DesignAdvancedSection> m_advanced;
};

} // namespace morvex
