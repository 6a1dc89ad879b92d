#pragma once

#include "inspector/InspectorField.h"
#include "inspector/InspectorMenu.h"
#include "inspector/design/DesignPanelContext.h"

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace morvex {

// One length-like CSS property as a field of the properties panel.
struct DesignDimensionSpec {
    std::string label;
    std::string property;
    // Shown for "auto", "normal" and "none".
    std::string autoText = "Auto";
    // Appended to a bare number on commit ("12" → "12px").
    std::string unit = "px";
    std::optional<std::string> symbol = {};
    // Tooltip after the property name; empty shows the property alone.
    std::string help = {};
};

// A numeric field showing one style of the selection and sending the typed
// or scrubbed value as that one property.
class DesignDimensionField : public InspectorField {
  public:
    DesignDimensionField(const DesignPanelContext& context, DesignDimensionSpec spec);
    // Re-reads the shown text from the context's latest input.
    void refresh();
    const DesignDimensionSpec& spec() const { return m_spec; }

  private:
    const DesignPanelContext& m_context;
    DesignDimensionSpec m_spec;
};

// A menu of CSS values for one property, (value, title) pairs in order.
class DesignStyleMenu : public InspectorMenu {
  public:
    DesignStyleMenu(const DesignPanelContext& context, std::string label, std::string property,
                    std::vector<std::pair<std::string, std::string>> options,
                    std::optional<std::string> symbol = {});
    void refresh();
    const std::string& property() const { return m_property; }

  private:
    const DesignPanelContext& m_context;
    std::string m_property;
    std::string m_firstValue;
};

} // namespace morvex
