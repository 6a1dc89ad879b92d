#pragma once

#include "inspector/InspectorField.h"
#include "store/DesignInspectorRoute.h"

#include <giomm/menu.h>
#include <giomm/simpleactiongroup.h>
#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/image.h>
#include <gtkmm/label.h>
#include <gtkmm/menubutton.h>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace morvex {

// The top of the design inspector. With a layer selected in the page: its
// name (editable), a lock mark, its action menu, a way back to the frame and
// to the parent layer, and a status line. Without one: the item's title, a
// warning over very large HTML and a hint. Every action goes through the
// inspector's route.
class DesignLayerIdentity : public Gtk::Box {
  public:
    explicit DesignLayerIdentity(DesignInspectorRoute& route);

    using Gtk::Box::show;
    void show(const CanvasNode& item, const std::optional<DesignEditorSnapshot>& snapshot);

    // With a selection.
    InspectorField* nameField() { return m_name.get(); }
    const std::string& nameSymbol() const { return m_nameSymbol; }
    Gtk::Image& lockMark() { return m_lockMark; }
    Gtk::MenuButton& menuButton() { return m_menu; }
    Gtk::Button& frameButton() { return m_frame; }
    Gtk::Button& parentButton() { return m_parent; }
    Gtk::Label& statusLabel() { return m_status; }
    // Without one.
    Gtk::Label& titleLabel() { return m_title; }
    Gtk::Label& warningLabel() { return m_warningText; }
    Gtk::Label& hintLabel() { return m_hint; }
    Gtk::Box& selectionRows() { return m_selected; }

    // The menu's items in order with whether each is enabled; "" stands for a divider.
    std::vector<std::pair<std::string, bool>> menuItems() const;
    // Runs the enabled menu item of that title as the menu does; false when there is none.
    bool chooseMenuItem(const std::string& title);

  private:
    struct MenuEntry {
        std::string title;
        std::string action;
        std::optional<std::string> symbol;
        // Sent for the selected layer, guarded by the current selection.
        bool targeted = false;
    };

    // A shown menu item: its title and its action's name; both empty for a divider.
    struct ShownItem {
        std::string title;
        std::string action;
    };
    std::vector<ShownItem> shownItems() const;

    void showSelection(const CanvasNode& item, const DesignEditorSnapshot& snapshot,
                       const DesignEditorSelection& selection);
    void showItem(const CanvasNode& item);
    void buildMenu();
    void runMenuEntry(const MenuEntry& entry);
    void rebuildNameField(const std::string& symbol);

    DesignInspectorRoute& m_route;
    // The layer the rows show, as the page reported it last.
    std::optional<std::string> m_selectionID;
    std::optional<std::string> m_parentID;
    bool m_locked = false;

    Gtk::Box m_selected{Gtk::Orientation::VERTICAL, 8};
    Gtk::Box m_nameRow{Gtk::Orientation::HORIZONTAL, 8};
    std::unique_ptr<InspectorField> m_name;
    std::string m_nameSymbol;
    Gtk::Image m_lockMark;
    Gtk::MenuButton m_menu;
    std::vector<std::vector<MenuEntry>> m_menuGroups;
    Glib::RefPtr<Gio::Menu> m_menuModel;
    Glib::RefPtr<Gio::SimpleActionGroup> m_actions;
    Gtk::Box m_pathRow{Gtk::Orientation::HORIZONTAL, 4};
    Gtk::Button m_frame;
    Gtk::Image m_chevron;
    Gtk::Button m_parent;
    Gtk::Label m_status;

    Gtk::Box m_unselected{Gtk::Orientation::VERTICAL, 8};
    Gtk::Label m_title;
    Gtk::Box m_warning{Gtk::Orientation::HORIZONTAL, 5};
    Gtk::Label m_warningText;
    Gtk::Label m_hint;
};

} // namespace morvex
