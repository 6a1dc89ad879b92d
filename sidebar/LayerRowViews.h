#pragma once

#include "sidebar/LibraryContextMenu.h"

#include <functional>
#include <gdkmm/drop.h>
#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/image.h>
#include <gtkmm/label.h>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace morvex {

// What one row of the Layers tab shows; two rows showing the same content
// need no rebuild.
struct LayerRowContent {
    // The identity the sidebar scrolls to ("frame:…" or "layer:…").
    std::string identifier = {};
    // A layer row: the smaller tree-row look, a drag handle and a drop outline.
    bool nested = false;
    int leadingPadding = 6;
    // None: a blank of the disclosure's size keeps the titles aligned.
    std::optional<bool> collapsed = {};
    std::string icon = {};
    std::optional<std::string> secondaryIcon = {};
    std::string title = {};
    bool locked = false;
    bool hidden = false;
    // What the handle's drag carries; layer rows only.
    std::string dragPayload = {};

    friend bool operator==(const LayerRowContent&, const LayerRowContent&) = default;
};

// One row of the Layers tab: disclosure, a label that takes clicks across
// its width, and for a layer its lock and visibility marks and drag handle.
// It accepts dropped text anywhere on it. The owner answers every gesture
// through the callbacks.
class LayerRowView : public Gtk::Box {
  public:
    explicit LayerRowView(LayerRowContent content);

    // A click on the label; true when Shift was held.
    std::function<void(bool shift)> onActivate;
    std::function<void()> onDisclosure;
    // The pointer entered (true) or left (false) the row.
    std::function<void(bool inside)> onHover;
    // Dropped texts at `y` points from the row's top; true when taken.
    std::function<bool(const std::vector<std::string>& dropped, double y)> onDrop;
    // A drag came over the row (true) or left it (false).
    std::function<void(bool over)> onDragOver;

    const LayerRowContent& content() const { return m_content; }
    // Whether the row can be given `content` in place: an item row that
    // differs in what it is of and its title only, as the rows of another
    // page or document mostly do.
    bool canShow(const LayerRowContent& content) const;
    // Shows `content`, which the row can show, and forgets the menu and any
    // drop still being read, which were for what it showed before; the
    // owner wires the callbacks again.
    void setContent(LayerRowContent content);
    void setState(bool selected, bool hovered);
    void setDropOutline(bool shown);
    bool showsDropOutline() const { return has_css_class("layer-drop-target"); }

    Gtk::Button& label() { return m_label; }
    // None on a row without children.
    Gtk::Button* disclosure() { return m_disclosure; }
    // None on an item row.
    Gtk::Widget* dragHandle() { return m_handle; }
    LibraryContextMenu& menu() { return m_menu; }
    // What a drop on the row does with the text it read.
    bool drop(const std::string& text, double y);

  private:
    void addDisclosure();
    void addLabel();
    void addDragHandle();
    void addDropTarget();
    // Reads the dropped text on the main loop's turns, up to a limit, then runs `drop`.
    void readDroppedText(const Glib::RefPtr<Gdk::Drop>& drop, double y);

    LayerRowContent m_content;
    Gtk::Button m_label;
    Gtk::Label* m_title = nullptr;
    Gtk::Button* m_disclosure = nullptr;
    Gtk::Widget* m_handle = nullptr;
    bool m_shiftPressed = false;
    LibraryContextMenu m_menu{*this};
    // Reads still under way when the row goes find it gone.
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace morvex
