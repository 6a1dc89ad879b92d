#pragma once

#include "inspector/design/DesignPanelContext.h"
#include "inspector/values/InspectorShadowValue.h"

#include <array>
#include <gtkmm/box.h>
#include <optional>

namespace morvex {

class InspectorColorRow;
class InspectorField;

// One plain box shadow as four number fields and a colour row; any other
// value shows a note pointing to the raw field of Advanced CSS.
class DesignShadowSection : public Gtk::Box {
  public:
    explicit DesignShadowSection(DesignPanelContext& context);

    void refresh();

    InspectorField& field(InspectorShadowValue::Component component) {
        return *m_fields[static_cast<std::size_t>(component)];
    }
    InspectorColorRow& colorRow() { return *m_color; }
    Gtk::Widget& editor() { return m_editor; }
    Gtk::Widget& note() { return m_note; }

  private:
    InspectorField* makeField(const std::string& title, InspectorShadowValue::Component component);
    void sendShadow(const InspectorShadowValue& shadow);

    DesignPanelContext& m_context;
    // The shadow of the last render: every commit starts from it.
    std::optional<InspectorShadowValue> m_shadow;
    Gtk::Box m_editor{Gtk::Orientation::VERTICAL, 8};
    Gtk::Box m_note{Gtk::Orientation::VERTICAL, 2};
    std::array<InspectorField*, 4> m_fields{};
    InspectorColorRow* m_color = nullptr;
};

} // namespace morvex
