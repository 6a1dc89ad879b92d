#pragma once

#include <functional>
#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/image.h>
#include <gtkmm/label.h>
#include <optional>
#include <string>

namespace morvex {

// The top of a collapsible section: a hairline, then a 36 px header whose
// button (title, optional count, chevron, help as tooltip) opens and shuts the
// section, with the owner's controls at its trailing edge. With `active` it
// heads a switchable block: switched on it opens, switched off it shuts and
// shows "None" in a header that takes no clicks. It holds the section's open
// flag; what opens and shuts is the owner's.
class InspectorSectionHeader : public Gtk::Box {
  public:
    InspectorSectionHeader(std::string title, bool initiallyExpanded, std::optional<bool> active,
                           std::optional<int> count, std::string help, double inset);

    void setTitle(const std::string& title);
    std::string title() const { return m_titleLabel.get_text(); }
    void setCount(std::optional<int> count);
    // A change to a present value opens (true) or shuts (false) the block; a
    // change to none leaves it as it is.
    void setActive(std::optional<bool> active);
    void setExpanded(bool expanded);

    bool isExpanded() const { return m_expanded; }
    // Switched off: the body is not shown whatever the open flag says.
    bool isOff() const { return m_active == false; }
    // Header controls, kept at the trailing edge in every form of the header.
    Gtk::Box& actions() { return m_actions; }
    // Null while the block is off.
    Gtk::Button* headerButton() { return isOff() ? nullptr : &m_button; }

    // Runs after every change of the open flag or the off state, from a
    // click or from the owner.
    void onChange(std::function<void()> changed) { m_changed = std::move(changed); }

  private:
    void update();

    std::string m_help;
    std::optional<bool> m_active;
    bool m_expanded;
    std::function<void()> m_changed;

    Gtk::Box m_rule;
    Gtk::Box m_header{Gtk::Orientation::HORIZONTAL, 8};
    Gtk::Button m_button;
    Gtk::Box m_buttonLabel{Gtk::Orientation::HORIZONTAL, 5};
    Gtk::Label m_titleLabel;
    Gtk::Label m_countLabel;
    Gtk::Image m_chevron;
    Gtk::Box m_offRow{Gtk::Orientation::HORIZONTAL, 5};
    Gtk::Label m_offTitle;
    Gtk::Label m_none{"None"};
    Gtk::Box m_actions{Gtk::Orientation::HORIZONTAL, 4};
};

} // namespace morvex
