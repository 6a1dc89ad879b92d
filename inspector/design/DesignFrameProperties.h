#pragma once

#include "inspector/InspectorField.h"
#include "store/AppStore.h"

#include <gtkmm/box.h>
#include <optional>

namespace morvex {

// The canvas item's own name and size: they describe the item on the
// canvas, not its page, so they make no step of the page's history. A new
// name is one step of the tab's, like any rename; a typed size is a
// geometry change, which makes none.
class DesignFrameProperties : public Gtk::Box {
  public:
    explicit DesignFrameProperties(AppStore& store);

    using Gtk::Box::show;
    void show(const CanvasNode& item);

    InspectorField& nameField() { return m_name; }
    InspectorField& widthField() { return m_width; }
    InspectorField& heightField() { return m_height; }

  private:
    void rename(const std::optional<Uuid>& id, const std::string& text);
    void resize(const std::string& text, bool width);

    AppStore& m_store;
    std::optional<Uuid> m_itemID;
    InspectorField m_name;
    Gtk::Box m_size{Gtk::Orientation::HORIZONTAL, 8};
    InspectorField m_width;
    InspectorField m_height;
};

} // namespace morvex
