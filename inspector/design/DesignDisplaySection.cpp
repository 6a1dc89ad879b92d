/*
 * Stacks the layout controls of a container and shows those that fit its reported display type.
 * The controls are built once with the shared context and appended in a fixed order; after that
 * refresh() only toggles visibility and reloads values. A change of display therefore reveals or
 * hides rows when the page's new styles arrive.
 */
#include "inspector/design/DesignDisplaySection.h"

#include "inspector/design/DesignMenuChoices.h"
#include "inspector/values/DesignStylePredicates.h"

namespace morvex {

DesignDisplaySection::DesignDisplaySection(DesignPanelContext& context)
    : Gtk::Box(Gtk::Orientation::VERTICAL, 8), m_context(context),
      m_display(context, "Display", "display", kDesignDisplayOptions),
      m_flexDirection(context, "Flex direction", "flex-direction", kDesignFlexDirectionOptions),
      m_alignItems(context, "Align items", "align-items", kDesignAlignItemsOptions),
      m_justifyContent(context, "Justify content", "justify-content", kDesignJustifyContentOptions),
      m_gap(context, {.label = "Gap", .property = "gap", .autoText = "0"}),
      m_overflow(context, "Overflow", "overflow", kDesignOverflowOptions),
      m_padding(context, "Padding", "padding") {
    append(m_display);
    append(m_flexDirection);
    append(m_alignItems);
    append(m_justifyContent);
    append(m_gap);
    append(m_overflow);
    append(m_padding);
    refresh();
}

void DesignDisplaySection::refresh() {
    const StringMap& styles = m_context.input.selection.styles;
    // Which rows appear follows the display the page reports, never a choice
    // still on its way.
    m_flexDirection.set_visible(DesignStylePredicates::usesFlex(styles));
    // Alignment and gap apply to flex and grid alike, while the direction row above needs flex: a
    // grid shows three of these four rows.
    const bool flexOrGrid = DesignStylePredicates::usesFlexOrGrid(styles);
    m_alignItems.set_visible(flexOrGrid);
    m_justifyContent.set_visible(flexOrGrid);
    m_gap.set_visible(flexOrGrid);
    // Hidden menus are refreshed too, so a row that appears already holds the current value.
    for (DesignStyleMenu* menu :
         {&m_display, &m_flexDirection, &m_alignItems, &m_justifyContent, &m_overflow})
        menu->refresh();
    m_gap.refresh();
    m_padding.refresh();
}

} // namespace morvex
