/*
 * Collects titled actions and shows them as a popover menu on a secondary click over the owner
 * widget. The popover is built from the items at the first popup and then reused, only pointed at
 * a new spot, until clear() drops it. Menu entries reach their actions by position in m_items.
 */
#include "sidebar/LibraryContextMenu.h"

#include <gdkmm/rectangle.h>
#include <giomm/menu.h>
#include <giomm/simpleactiongroup.h>
#include <gtkmm/gestureclick.h>

namespace morvex {

LibraryContextMenu::LibraryContextMenu(Gtk::Widget& owner) : m_owner(owner) {
    auto press = Gtk::GestureClick::create();
    press->set_button(GDK_BUTTON_SECONDARY);
    // The handler holds a plain pointer to the gesture: a RefPtr captured in the gesture's own
    // signal would keep it alive forever.
    press->signal_pressed().connect([this, gesture = press.get()](int, double x, double y) {
        gesture->set_state(Gtk::EventSequenceState::CLAIMED);
        popupAt(x, y);
    });
    owner.add_controller(press);
}

LibraryContextMenu::~LibraryContextMenu() {
    // A popover attached with set_parent() must be unparented by hand before it is destroyed.
    if (m_popover) m_popover->unparent();
}

// An item added once the popover exists is not in the menu shown until clear() has dropped that
// popover.
void LibraryContextMenu::addItem(const std::string& title, std::function<void()> action, bool enabled) {
    m_items.push_back({title, std::move(action), enabled});
}

void LibraryContextMenu::clear() {
    m_items.clear();
    if (!m_popover) return;
    m_popover->unparent();
    m_popover.reset();
}

std::vector<std::pair<std::string, bool>> LibraryContextMenu::items() const {
    std::vector<std::pair<std::string, bool>> result;
    for (const auto& item : m_items)
        result.emplace_back(item.title, item.enabled);
    return result;
}

bool LibraryContextMenu::choose(const std::string& title) {
    // With equal titles the first enabled one runs; a disabled one is passed over.
    for (const auto& item : m_items)
        if (item.title == title && item.enabled) {
            item.action();
            return true;
        }
    return false;
}

void LibraryContextMenu::popupAt(double x, double y) {
    if (m_items.empty()) return;
    if (!m_popover) {
        auto menu = Gio::Menu::create();
        auto actions = Gio::SimpleActionGroup::create();
        for (std::size_t index = 0; index < m_items.size(); ++index) {
            auto name = "item" + std::to_string(index);
            // The action looks its item up by index when it is activated, so positions must not
            // shift while the popover lives. The second item becomes "item1" in the group and
            // "row.item1" in the menu, "row" being the name the group is inserted under.
            auto action = actions->add_action(name, [this, index] { m_items[index].action(); });
            action->set_enabled(m_items[index].enabled);
            menu->append(m_items[index].title, "row." + name);
        }
        m_owner.insert_action_group("row", actions);
        m_popover = std::make_unique<Gtk::PopoverMenu>(menu);
        m_popover->set_has_arrow(false);
        m_popover->set_position(Gtk::PositionType::BOTTOM);
        m_popover->set_halign(Gtk::Align::START);
        m_popover->set_parent(m_owner);
    }
    m_popover->set_pointing_to(Gdk::Rectangle(static_cast<int>(x), static_cast<int>(y), 1, 1));
    m_popover->popup();
}

} // namespace morvex
