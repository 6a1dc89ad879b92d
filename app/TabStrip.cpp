/*
 * Lays out the strip in a row of drag space, Home, the scrolling tabs, the new-tab button, more
 * drag space, the update slot and borrowed trailing controls, and brings it in line with a state
 * value. update compares that state with the last one shown, then either adjusts the existing tab
 * widgets or rebuilds them all. User input flows the other way: clicks, menu items and drops go
 * through defer, which calls the application's callbacks on a later main loop turn. The tabs share
 * one context menu, and m_menuTab records which tab it was opened on.
 */
#include "app/TabStrip.h"

#include "app/TabRules.h"
#include "inspector/WidgetTooltip.h"

#include <algorithm>
#include <giomm/menu.h>
#include <giomm/simpleactiongroup.h>
#include <glibmm/main.h>
#include <gtkmm/button.h>
#include <gtkmm/dragsource.h>
#include <gtkmm/drawingarea.h>
#include <gtkmm/droptarget.h>
#include <gtkmm/gestureclick.h>
#include <gtkmm/image.h>
#include <gtkmm/label.h>
#include <gtkmm/popovermenu.h>
#include <gtkmm/spinner.h>
#include <pangomm/layout.h>

namespace morvex {

namespace {

constexpr int kLeadingDragWidth = 84;
constexpr int kMinimumTrailingDragWidth = 32;
constexpr int kTabHeight = 41;

void markSelected(Gtk::Widget& widget, bool selected) {
    gtk_accessible_update_state(GTK_ACCESSIBLE(widget.gobj()), GTK_ACCESSIBLE_STATE_SELECTED, selected, -1);
}

// An image of the icon theme; the image's constructor from text would read a file.
Gtk::Image& symbol(const char* iconName) {
    auto* image = Gtk::make_managed<Gtk::Image>();
    image->set_from_icon_name(iconName);
    return *image;
}

Gtk::Widget& unsavedMark() {
    auto* mark = Gtk::make_managed<Gtk::DrawingArea>();
    mark->set_content_width(5);
    mark->set_content_height(5);
    mark->set_valign(Gtk::Align::CENTER);
    mark->add_css_class("tab-unsaved");
    // The dot reads its colour from the style context at each draw, so it follows the tab's text
    // colour. The lambda can hold the raw pointer because the widget owns its draw function.
    mark->set_draw_func([mark](const Cairo::RefPtr<Cairo::Context>& cairo, int width, int height) {
        auto colour = mark->get_style_context()->get_color();
        cairo->set_source_rgba(colour.get_red(), colour.get_green(), colour.get_blue(), colour.get_alpha());
        cairo->arc(width / 2.0, height / 2.0, std::min(width, height) / 2.0, 0, 2 * G_PI);
        cairo->fill();
    });
    return *mark;
}

} // namespace

TabStrip::TabStrip(TabStripActions actions)
    : Gtk::Box(Gtk::Orientation::HORIZONTAL), m_actions(std::move(actions)) {
    add_css_class("morvex-tabstrip");
    set_size_request(-1, kHeight);

    m_leadingDragArea.set_size_request(kLeadingDragWidth, -1);
    append(m_leadingDragArea);

    auto* home = Gtk::make_managed<Gtk::Button>();
    auto* homeLabel = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 6);
    homeLabel->append(symbol("view-grid-symbolic"));
    homeLabel->append(*Gtk::make_managed<Gtk::Label>("Home"));
    home->set_child(*homeLabel);
    home->add_css_class("home");
    home->set_focus_on_click(false);
    home->signal_clicked().connect([this] { defer(m_actions.showHome); });
    m_homeButton = home;
    append(*home);

    // Scrolls sideways without showing a bar, and never asks for more than its tabs.
    m_scroller.set_policy(Gtk::PolicyType::EXTERNAL, Gtk::PolicyType::NEVER);
    // Propagating the natural width lets the scroller grow with its tabs, while the minimum of 0
    // lets it shrink below them in a narrow window; update sets the upper limit.
    m_scroller.set_propagate_natural_width(true);
    m_scroller.set_min_content_width(0);
    m_scroller.set_has_frame(false);
    // The tabs keep their own widths; the drag area after them takes what is left.
    m_scroller.set_hexpand(false);
    // Expansion spreads up from children, and the tab bodies do expand, so it is switched off
    // explicitly here.
    m_tabs.set_hexpand(false);
    m_scroller.set_child(m_tabs);
    append(m_scroller);

    auto* newTab = Gtk::make_managed<Gtk::Button>();
    newTab->set_icon_name("list-add-symbolic");
    newTab->set_tooltip_text("New tab (Ctrl+T)");
    newTab->add_css_class("new-tab");
    newTab->set_focus_on_click(false);
    gtk_accessible_update_property(GTK_ACCESSIBLE(newTab->gobj()), GTK_ACCESSIBLE_PROPERTY_LABEL, "New tab",
                                   -1);
    newTab->signal_clicked().connect([this] { defer(m_actions.newTab); });
    append(*newTab);

    m_trailingDragArea.set_size_request(kMinimumTrailingDragWidth, -1);
    m_trailingDragArea.set_hexpand(true);
    append(m_trailingDragArea);

    append(m_updateSlot);
    m_trailingGroup.add_css_class("trailing");
    append(m_trailingGroup);

    auto group = Gio::SimpleActionGroup::create();
    group->add_action("detach", [this] {
        // The id is copied when the item is chosen, so a later right click on another tab cannot
        // redirect the waiting action.
        defer([detach = m_actions.detachTab, id = m_menuTab] {
            if (detach) detach(id);
        });
    });
    group->add_action("close", [this] {
        defer([closeTab = m_actions.closeTab, id = m_menuTab] {
            if (closeTab) closeTab(id);
        });
    });
    insert_action_group("tab", group);
    auto menu = Gio::Menu::create();
    menu->append("Move to New Window", "tab.detach");
    menu->append("Close Tab", "tab.close");
    m_tabMenu.set_menu_model(menu);
    m_tabMenu.set_has_arrow(false);
    // The popover is parented by hand rather than appended to the box, so the destructor has to
    // unparent it by hand too.
    m_tabMenu.set_parent(*this);
}

TabStrip::~TabStrip() {
    // Both groups hold widgets handed in from outside, so they are taken out before the boxes are
    // torn down.
    setTrailingControls({});
    while (auto* child = m_updateSlot.get_first_child())
        m_updateSlot.remove(*child);
    m_tabMenu.unparent();
}

void TabStrip::setTrailingControls(const std::vector<Gtk::Widget*>& controls) {
    // Taking the same controls out and back in would unmap them, and close or
    // flicker a popover one of them shows (the Share popover), which moves the
    // focus and updates the strip again.
    std::vector<Gtk::Widget*> shown;
    for (auto* child = m_trailingGroup.get_first_child(); child; child = child->get_next_sibling())
        shown.push_back(child);
    if (shown == controls) return;
    // The group holds only borrowed controls; a tab's go with its views.
    while (auto* child = m_trailingGroup.get_first_child())
        m_trailingGroup.remove(*child);
    for (auto* control : controls) {
        // A tab moving between windows takes its controls along.
        if (auto* parent = dynamic_cast<Gtk::Box*>(control->get_parent())) parent->remove(*control);
        m_trailingGroup.append(*control);
    }
}

void TabStrip::setUpdateButton(Gtk::Widget& button) {
    while (auto* child = m_updateSlot.get_first_child())
        m_updateSlot.remove(*child);
    m_updateSlot.append(button);
}

// Running a callback straight from a signal could destroy the button that is still emitting it,
// for instance when closing a tab rebuilds the strip. The idle is not tied to the strip's life, so
// the closures passed here hold copies of the callback and the ids, not this.
void TabStrip::defer(std::function<void()> action) {
    if (!action) return;
    Glib::signal_idle().connect_once(std::move(action));
}

int TabStrip::widthOfTab(Gtk::Widget& tab) {
    // Measured with the tab's own fonts, padding and buttons, so no estimate
    // of them can cut a title that fits.
    int minimum = 0, natural = 0, ignored = 0;
    tab.measure(Gtk::Orientation::HORIZONTAL, -1, minimum, natural, ignored, ignored);
    // tabWidth bounds the result: a natural width of 300 gives 240, and the label then shortens
    // its title in the middle.
    return static_cast<int>(tabWidth(natural));
}

void TabStrip::update(const TabStripState& state) {
    if (m_shown == state) return;
    m_shown = state;
    if (state.homeActive)
        m_homeButton->add_css_class("active");
    else
        m_homeButton->remove_css_class("active");
    markSelected(*m_homeButton, state.homeActive);

    // A tab given another file or title keeps its widgets: making them
    // anew costs a layout of the strip and a round trip to the X server for
    // each tooltip.
    if (madeTabsFit(state.tabs)) {
        for (std::size_t index = 0; index < m_made.size(); ++index)
            showOnMadeTab(m_made[index], state.tabs[index]);
    } else {
        while (auto* child = m_tabs.get_first_child())
            m_tabs.remove(*child);
        // The widgets are managed, so removing them from the box ends them and leaves the pointers
        // in m_made stale; the list is cleared before anything reads it.
        m_made.clear();
        for (const auto& item : state.tabs) {
            m_made.push_back(makeTab(item));
            m_tabs.append(*m_made.back().tab);
        }
    }
    int total = 0;
    for (auto& made : m_made) {
        int width = widthOfTab(*made.tab);
        made.tab->set_size_request(width, kTabHeight);
        total += width;
    }
    // Tabs of 130, 240 and 160 allow a scroller 530 wide; with less room than that it scrolls, and
    // with more the trailing drag area takes the rest.
    m_scroller.set_max_content_width(total);
    m_scroller.set_visible(total > 0);
}

bool TabStrip::madeTabsFit(const std::vector<TabStripItem>& tabs) const {
    // Existing widgets can be reused when the tabs match in number, order and id, and in the three
    // flags that decide which widgets makeTab builds: spinner, icon and unsaved mark. Title,
    // tooltip and active state are left out, since showOnMadeTab changes those in place. One tab
    // going from saved to unsaved can therefore rebuild them all.
    return std::ranges::equal(m_made, tabs, [](const MadeTab& made, const TabStripItem& item) {
        return made.item.tabID == item.tabID && made.item.isOpening == item.isOpening &&
               made.item.isWorkspaceDocument == item.isWorkspaceDocument &&
               made.item.showsUnsavedMark == item.showsUnsavedMark;
    });
}

void TabStrip::showOnMadeTab(MadeTab& made, const TabStripItem& item) {
    if (made.item == item) return;
    if (made.item.title != item.title) {
        made.title->set_text(item.title);
        // The close button shows only an icon, so its accessible name carries the title and must
        // change with it.
        gtk_accessible_update_property(GTK_ACCESSIBLE(made.close->gobj()), GTK_ACCESSIBLE_PROPERTY_LABEL,
                                       ("Close " + item.title).c_str(), -1);
    }
    setTooltipWhenChanged(*made.body, item.tooltip);
    if (item.isActive)
        made.tab->add_css_class("active");
    else
        made.tab->remove_css_class("active");
    markSelected(*made.body, item.isActive);
    // Stored last, because the checks above compare against the item shown before.
    made.item = item;
}

// Builds one tab as a body button and a close button side by side in a box. The handlers capture
// the tab's id, not its title or index, so they stay valid while showOnMadeTab changes the rest.
// Once the box is appended to m_tabs, the returned pointers last as long as it stays there.
TabStrip::MadeTab TabStrip::makeTab(const TabStripItem& item) {
    auto* tab = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL);
    tab->add_css_class("morvex-tab");
    if (item.isActive) tab->add_css_class("active");
    tab->set_hexpand(false);

    auto* body = Gtk::make_managed<Gtk::Button>();
    auto* label = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 8);
    if (item.isOpening) {
        auto* spinner = Gtk::make_managed<Gtk::Spinner>();
        spinner->add_css_class("tab-icon");
        spinner->set_name("tab-opening");
        spinner->start();
        label->append(*spinner);
    } else {
        auto& icon =
            symbol(item.isWorkspaceDocument ? "weather-overcast-symbolic" : "text-x-generic-symbolic");
        icon.add_css_class("tab-icon");
        label->append(icon);
    }
    auto* title = Gtk::make_managed<Gtk::Label>(item.title);
    title->add_css_class("tab-title");
    title->set_ellipsize(Pango::EllipsizeMode::MIDDLE);
    title->set_xalign(0);
    title->set_hexpand(true);
    title->set_single_line_mode(true);
    label->append(*title);
    if (item.showsUnsavedMark) label->append(unsavedMark());
    body->set_child(*label);
    body->add_css_class("tab-body");
    body->set_hexpand(true);
    body->set_focus_on_click(false);
    body->set_tooltip_text(item.tooltip);
    markSelected(*body, item.isActive);
    body->signal_clicked().connect([this, id = item.tabID] {
        defer([select = m_actions.selectTab, id] {
            if (select) select(id);
        });
    });
    tab->append(*body);

    auto* close = Gtk::make_managed<Gtk::Button>();
    close->set_icon_name("window-close-symbolic");
    close->add_css_class("tab-close");
    close->set_focus_on_click(false);
    gtk_accessible_update_property(GTK_ACCESSIBLE(close->gobj()), GTK_ACCESSIBLE_PROPERTY_LABEL,
                                   ("Close " + item.title).c_str(), -1);
    close->signal_clicked().connect([this, id = item.tabID] {
        defer([closeTab = m_actions.closeTab, id] {
            if (closeTab) closeTab(id);
        });
    });
    tab->append(*close);

    auto rightClick = Gtk::GestureClick::create();
    rightClick->set_button(GDK_BUTTON_SECONDARY);
    rightClick->signal_pressed().connect([this, tab, id = item.tabID](int, double x, double y) {
        double stripX = 0, stripY = 0;
        // The press comes in the tab's coordinates but the menu hangs from the strip, so x 10 in a
        // tab starting 300 into the strip points at 310.
        tab->translate_coordinates(*this, x, y, stripX, stripY);
        // Set before the popup, since the menu's actions read it.
        m_menuTab = id;
        m_tabMenu.set_pointing_to(Gdk::Rectangle(static_cast<int>(stripX), static_cast<int>(stripY), 1, 1));
        m_tabMenu.popup();
    });
    tab->add_controller(rightClick);

    // A dragged tab is plain text: its identifier.
    auto drag = Gtk::DragSource::create();
    drag->set_actions(Gdk::DragAction::MOVE | Gdk::DragAction::COPY);
    drag->signal_prepare().connect(
        [id = item.tabID](double, double) {
            Glib::Value<Glib::ustring> text;
            text.init(Glib::Value<Glib::ustring>::value_type());
            text.set(id.toString());
            return Gdk::ContentProvider::create(text);
        },
        false);
    tab->add_controller(drag);

    auto drop = Gtk::DropTarget::create(G_TYPE_STRING, Gdk::DragAction::MOVE | Gdk::DragAction::COPY);
    drop->signal_drop().connect(
        [this, target = item.tabID](const Glib::ValueBase& value, double, double) {
            const gchar* text =
                G_VALUE_HOLDS_STRING(value.gobj()) ? g_value_get_string(value.gobj()) : nullptr;
            // Text dragged from elsewhere can land here too, so what does not parse as a Uuid is
            // refused, and returning false reports the drop as not accepted.
            auto moving = text ? Uuid::parse(text) : std::nullopt;
            if (!moving) return false;
            // A tab dropped on itself is passed on as well, so moveTab can receive the same id
            // twice.
            defer([move = m_actions.moveTab, moving = *moving, target] {
                if (move) move(moving, target);
            });
            return true;
        },
        false);
    tab->add_controller(drop);
    return {.item = item, .tab = tab, .body = body, .title = title, .close = close};
}

} // namespace morvex
