/*
 * Shows the name, width and height of one canvas item and writes edits back through the store.
 * show records the item's id, and edits are addressed by that id; until the first show there is
 * none, and they do nothing.
 */
#include "inspector/design/DesignFrameProperties.h"

#include "inspector/values/FrameDimension.h"
#include "inspector/values/InspectorValue.h"

#include <algorithm>

namespace morvex {

namespace {

// beginEditing may stay empty, as it does for the two size fields; only the name supplies one.
InspectorFieldConfig frameFieldConfig(std::string label, bool numeric, std::string help,
                                      InspectorFieldState::Apply apply,
                                      InspectorFieldState::BeginEditing beginEditing = {}) {
    InspectorFieldConfig config;
    config.label = std::move(label);
    config.numeric = numeric;
    config.help = std::move(help);
    config.beginEditing = std::move(beginEditing);
    config.apply = std::move(apply);
    return config;
}

} // namespace

// The name field's second callback copies the id when editing begins: if item A is being named and
// B is shown before the commit, the text still goes to A.
DesignFrameProperties::DesignFrameProperties(AppStore& store)
    : Gtk::Box(Gtk::Orientation::VERTICAL, 8), m_store(store),
      m_name(frameFieldConfig(
          "Name", false, "", [this](const std::string& text) { rename(m_itemID, text); },
          [this] {
              // The item being named, not whatever the inspector shows at the commit.
              return InspectorFieldState::Apply(
                  [this, id = m_itemID](const std::string& text) { rename(id, text); });
          })),
      m_width(frameFieldConfig("W", true, "Frame width",
                               [this](const std::string& text) { resize(text, true); })),
      m_height(frameFieldConfig("H", true, "Frame height",
                                [this](const std::string& text) { resize(text, false); })) {
    add_css_class("design-frame-properties");
    append(m_name);
    m_width.set_hexpand(true);
    m_height.set_hexpand(true);
    m_size.append(m_width);
    m_size.append(m_height);
    append(m_size);
    m_width.setScrubSession(m_store.inspectorScrubSession());
    m_height.setScrubSession(m_store.inspectorScrubSession());
}

void DesignFrameProperties::show(const CanvasNode& item) {
    m_itemID = item.id;
    m_name.setValue(item.title);
    m_width.setValue(InspectorValue::number(item.width));
    m_height.setValue(InspectorValue::number(item.height));
}

void DesignFrameProperties::rename(const std::optional<Uuid>& id, const std::string& text) {
    if (id) m_store.setDesignPageTitle(*id, text);
}

// Text that does not parse as a dimension, or a missing item, leaves the frame unchanged.
void DesignFrameProperties::resize(const std::string& text, bool width) {
    auto number = FrameDimension::parse(text);
    if (!m_itemID || !number) return;
    // Sizes below 1 are raised to 1, so typing 0 gives a frame 1 wide or high.
    double size = std::max(*number, 1.0);
    // Only the edited side is filled in: "320" with width true sets the width to 320 and leaves
    // the update's height unset.
    CanvasModel::FrameUpdate update;
    (width ? update.width : update.height) = size;
    m_store.model().updateFrame(*m_itemID, update);
}

} // namespace morvex
