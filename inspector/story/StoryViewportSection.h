#pragma once

#include "inspector/InspectorField.h"
#include "inspector/InspectorMenu.h"
#include "inspector/InspectorSection.h"
#include "store/AppStore.h"

#include <gtkmm/button.h>
#include <optional>
#include <string>

namespace morvex {

// The size of a story frame or local component: a viewport preset (one undo
// step), the frame's width and height, and a button that sizes the frame to
// what the story renders. A size typed into W or H goes to the item that was
// selected when typing began, even if the selection moved meanwhile.
class StoryViewportSection : public InspectorSection {
  public:
    explicit StoryViewportSection(AppStore& store);

    // Shows the item's preset (none: "Custom size") and size.
    void show(const CanvasNode& item, const std::optional<std::string>& viewport);

    InspectorMenu& preset() { return m_preset; }
    InspectorField& widthField() { return m_width; }
    InspectorField& heightField() { return m_height; }
    Gtk::Button& fitButton() { return m_fit; }

  private:
    // One undo step; nothing without an item.
    void resize(const std::optional<Uuid>& id, std::optional<double> width, std::optional<double> height);
    InspectorFieldConfig dimensionConfig(bool width);

    AppStore& m_store;
    InspectorMenu m_preset;
    Gtk::Box m_size{Gtk::Orientation::HORIZONTAL, 8};
    InspectorField m_width;
    InspectorField m_height;
    Gtk::Button m_fit{"Fit frame to story"};
};

} // namespace morvex
