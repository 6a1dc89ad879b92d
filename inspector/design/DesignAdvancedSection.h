#pragma once

#include "inspector/design/DesignPanelContext.h"

#include <gtkmm/box.h>
#include <string>
#include <vector>

namespace morvex {

class DesignBoxSpacingEditor;
class InspectorField;

// Free-text fields for a few CSS properties, sent exactly as typed, and the
// margin editor.
class DesignAdvancedSection : public Gtk::Box {
  public:
    explicit DesignAdvancedSection(DesignPanelContext& context);
    ~DesignAdvancedSection() override;

    void refresh();

    // The raw field bound to `property`, or null.
    InspectorField* rawField(const std::string& property);
    DesignBoxSpacingEditor* marginEditor() { return m_margin; }

  private:
    struct RawField {
        std::string property;
        InspectorField* field;
    };

    void addRawField(const std::string& caption, const std::string& property);

    DesignPanelContext& m_context;
    std::vector<RawField> m_rawFields;
    DesignBoxSpacingEditor* m_margin = nullptr;
};

} // namespace morvex
