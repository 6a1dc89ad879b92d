#pragma once

#include "agent/InspectorOption.h"
#include "inspector/InspectorColorRow.h"
#include "inspector/InspectorFontPicker.h"
#include "inspector/InspectorMenu.h"
#include "inspector/design/DesignPanelContext.h"
#include "inspector/design/DesignStyleControls.h"

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <optional>
#include <string>
#include <vector>

namespace morvex {

// "Font & text": the family, size, weight, style, line height, letter
// spacing, alignment, sizing mode and colour of the one selected text layer,
// and the button that starts editing its text in the page. Every change is
// one editor command; the section keeps no values of its own.
class DesignTypographySection : public Gtk::Box {
  public:
    explicit DesignTypographySection(DesignPanelContext& context);
    void refresh();

    InspectorFontPicker& family() { return m_family; }
    DesignDimensionField& size() { return m_size; }
    InspectorMenu& weight() { return m_weight; }
    InspectorMenu& style() { return m_style; }
    DesignDimensionField& lineHeight() { return m_lineHeight; }
    DesignDimensionField& letterSpacing() { return m_letterSpacing; }
    DesignStyleMenu& align() { return m_align; }
    InspectorMenu& sizing() { return m_sizing; }
    InspectorColorRow& color() { return m_color; }
    Gtk::Button& editText() { return m_editText; }

  private:
    std::optional<std::string> reported(const std::string& property) const;
    void chooseFamily(const std::string& family);
    void showChoices(InspectorMenu& menu, std::vector<InspectorOption>& shown,
                     std::vector<InspectorOption> options, const std::string& property);

    DesignPanelContext& m_context;
    InspectorFontPicker m_family;
    DesignDimensionField m_size;
    InspectorMenu m_weight;
    InspectorMenu m_style;
    Gtk::Box m_spacingRow{Gtk::Orientation::HORIZONTAL, 8};
    DesignDimensionField m_lineHeight;
    DesignDimensionField m_letterSpacing;
    DesignStyleMenu m_align;
    InspectorMenu m_sizing;
    InspectorColorRow m_color;
    Gtk::Button m_editText;
    // The options the weight and style menus hold, so a report that keeps
    // the family does not rebuild them.
    std::vector<InspectorOption> m_weightOptions;
    std::vector<InspectorOption> m_styleOptions;
};

} // namespace morvex
