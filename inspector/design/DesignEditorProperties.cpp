/*
 * Builds the column of property sections and runs each report through it. show stores the report
 * in m_context, the one context that all sections are built over, decides which frames are visible
 * or active, then refreshes the header buttons and the sections. The header buttons send a small
 * style map through that context and redraw nothing themselves, so their effect appears when the
 * next report reaches show. Independent corners is the exception: it is panel state, not a style,
 * and is redrawn on the spot.
 */
#include "inspector/design/DesignEditorProperties.h"

#include "inspector/design/DesignAdvancedSection.h"
#include "inspector/design/DesignBorderSection.h"
#include "inspector/design/DesignCornerSection.h"
#include "inspector/design/DesignDisplaySection.h"
#include "inspector/design/DesignFillSection.h"
#include "inspector/design/DesignImageSection.h"
#include "inspector/design/DesignOpacitySection.h"
#include "inspector/design/DesignPositionSection.h"
#include "inspector/design/DesignShadowSection.h"
#include "inspector/design/DesignTypographySection.h"
#include "inspector/values/DesignStylePredicates.h"

namespace morvex {

namespace {

// What the switchable sections add when the page reports none of it.
const StringMap kAddedBackground = {{"background-color", "#FFFFFF"}};
// Both properties go in one map because a fill can be a colour, an image or both; resetting only
// the colour would leave a gradient painted.
const StringMap kRemovedBackground = {{"background-color", "transparent"}, {"background-image", "none"}};
// The style goes along with the width because CSS borders start as none, and a width alone would
// draw nothing.
const StringMap kAddedBorder = {
    {"border-width", "1px"}, {"border-style", "solid"}, {"border-color", "#D4D4D4"}};
// Only the width is sent, so the element's border style and colour are left as they are.
const StringMap kRemovedBorder = {{"border-width", "0px"}};
const StringMap kAddedShadow = {{"box-shadow", "0px 4px 16px 0px rgba(0, 0, 0, 0.16)"}};
const StringMap kRemovedShadow = {{"box-shadow", "none"}};

// With present false and what "border" the button reads "Add border" with a plus; with present
// true it reads "Remove border" with a minus.
void showHeaderAction(InspectorIconButton& button, bool present, const std::string& what) {
    button.setTitle((present ? "Remove " : "Add ") + what);
    button.setSymbol(present ? "minus" : "plus");
}

} // namespace

// m_context is declared ahead of the sections, so it already exists when each of them is handed a
// reference to it here. The button callbacks capture this and run only on a click, after
// construction.
DesignEditorProperties::DesignEditorProperties()
    : Gtk::Box(Gtk::Orientation::VERTICAL, 0), m_positionFrame("Position & size", true),
      m_displayFrame("Display", true), m_typographyFrame("Font & text", true), m_imageFrame("Image", true),
      m_cornerFrame("Border radius", true), m_opacityFrame("Opacity & blend mode", true),
      m_fillFrame("Background", true, false), m_borderFrame("Border", true, false),
      m_shadowFrame("Box shadow", true, false), m_advancedFrame("Advanced CSS", false),
      m_cornersButton("Independent corners", "viewfinder", [this] { toggleIndependentCorners(); }),
      m_fillButton("Add background", "plus", [this] { fillAction(); }),
      m_borderButton("Add border", "plus", [this] { borderAction(); }),
      m_shadowButton("Add box shadow", "plus", [this] { shadowAction(); }),
      m_position(std::make_unique<DesignPositionSection>(m_context)),
      m_display(std::make_unique<DesignDisplaySection>(m_context)),
      m_typography(std::make_unique<DesignTypographySection>(m_context)),
      m_image(std::make_unique<DesignImageSection>(m_context)),
      m_corners(std::make_unique<DesignCornerSection>(m_context)),
      m_opacity(std::make_unique<DesignOpacitySection>(m_context)),
      m_fill(std::make_unique<DesignFillSection>(m_context)),
      m_border(std::make_unique<DesignBorderSection>(m_context)),
      m_shadow(std::make_unique<DesignShadowSection>(m_context)),
      m_advanced(std::make_unique<DesignAdvancedSection>(m_context)) {
    m_positionFrame.content().append(*m_position);
    m_displayFrame.content().append(*m_display);
    m_typographyFrame.content().append(*m_typography);
    m_imageFrame.content().append(*m_image);
    m_cornerFrame.content().append(*m_corners);
    m_cornerFrame.actions().append(m_cornersButton);
    m_opacityFrame.content().append(*m_opacity);
    m_fillFrame.content().append(*m_fill);
    m_fillFrame.actions().append(m_fillButton);
    m_borderFrame.content().append(*m_border);
    m_borderFrame.actions().append(m_borderButton);
    m_shadowFrame.content().append(*m_shadow);
    m_shadowFrame.actions().append(m_shadowButton);
    m_advancedFrame.content().append(*m_advanced);
    // The order of this list is the order of the sections from top to bottom.
    for (InspectorSection* frame :
         {&m_positionFrame, &m_displayFrame, &m_typographyFrame, &m_imageFrame, &m_cornerFrame,
          &m_opacityFrame, &m_fillFrame, &m_borderFrame, &m_shadowFrame, &m_advancedFrame})
        append(*frame);
    // An empty report brings frames, buttons and sections into a consistent state before the first
    // real one arrives.
    show(DesignPropertiesInput{});
}

// Defined here because deleting the sections through unique_ptr needs their complete types, which
// the header only forward-declares.
DesignEditorProperties::~DesignEditorProperties() = default;

void DesignEditorProperties::show(DesignPropertiesInput input) {
    // This has to come before the move below, which empties input. It also precedes the refresh,
    // so the sections already read the fresh state.
    if (m_selectionID != input.selection.id) {
        m_selectionID = input.selection.id;
        m_context.state = DesignPanelState{};
    }
    m_context.input = std::move(input);
    const DesignEditorSelection& selection = m_context.input.selection;

    m_positionFrame.set_visible(!m_context.input.isRoot);
    m_displayFrame.set_visible(DesignStylePredicates::isContainer(selection));
    // The test is for presence, not content: a layer that reports an empty text still gets the
    // section.
    m_typographyFrame.set_visible(selection.text.has_value());
    m_imageFrame.set_visible(selection.imageSource.has_value());
    // Fill, border and shadow are switched active or inactive instead of hidden, which keeps their
    // add buttons within reach when the page reports none.
    m_fillFrame.setActive(DesignStylePredicates::hasFill(selection.styles));
    m_borderFrame.setActive(DesignStylePredicates::hasBorder(selection.styles));
    m_shadowFrame.setActive(DesignStylePredicates::hasShadow(selection.styles));
    updateHeaderActions();
    // Comes after the visibility calls because refreshSections asks the frames whether they are
    // visible.
    refreshSections();
    // A locked layer takes no edit at all; the page would skip it anyway.
    set_sensitive(!m_context.input.locked);
}

void DesignEditorProperties::updateHeaderActions() {
    const StringMap& styles = m_context.input.selection.styles;
    m_cornersButton.setSelected(m_context.state.independentCorners);
    showHeaderAction(m_fillButton, DesignStylePredicates::hasFill(styles), "background");
    showHeaderAction(m_borderButton, DesignStylePredicates::hasBorder(styles), "border");
    showHeaderAction(m_shadowButton, DesignStylePredicates::hasShadow(styles), "box shadow");
}

void DesignEditorProperties::refreshSections() {
    // Hidden sections wait: each refreshes when a report shows it again.
    if (m_positionFrame.get_visible()) m_position->refresh();
    if (m_displayFrame.get_visible()) m_display->refresh();
    if (m_typographyFrame.get_visible()) m_typography->refresh();
    if (m_imageFrame.get_visible()) m_image->refresh();
    // show never hides the frames of these six, so they refresh on every report.
    m_corners->refresh();
    m_opacity->refresh();
    m_fill->refresh();
    m_border->refresh();
    m_shadow->refresh();
    m_advanced->refresh();
}

// No style is sent, so no report would follow to redraw the panel; the button and the corner
// section are updated here instead.
void DesignEditorProperties::toggleIndependentCorners() {
    m_context.state.independentCorners = !m_context.state.independentCorners;
    m_cornersButton.setSelected(m_context.state.independentCorners);
    m_corners->refresh();
}

// The choice rests on the same predicate and the same styles as the button's title, so a button
// reading "Remove background" sends transparent and none, while "Add background" sends #FFFFFF.
void DesignEditorProperties::fillAction() {
    m_context.sendStyles(DesignStylePredicates::hasFill(m_context.input.selection.styles) ? kRemovedBackground
                                                                                          : kAddedBackground);
}

void DesignEditorProperties::borderAction() {
    m_context.sendStyles(DesignStylePredicates::hasBorder(m_context.input.selection.styles) ? kRemovedBorder
                                                                                            : kAddedBorder);
}

void DesignEditorProperties::shadowAction() {
    m_context.sendStyles(DesignStylePredicates::hasShadow(m_context.input.selection.styles) ? kRemovedShadow
                                                                                            : kAddedShadow);
}

} // namespace morvex
