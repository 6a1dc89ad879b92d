#pragma once

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/image.h>
#include <gtkmm/label.h>
#include <optional>
#include <string>

namespace morvex {

// A collapsible block of an inspector: a hairline, a 36 px header (title,
// optional count, chevron, help as tooltip, trailing actions) and a body.
// With `active` it is a switchable block: switched on it opens, switched off
// it shuts and shows "None" in a header that takes no clicks.
class InspectorSection : public Gtk::Box {
  public:
    InspectorSection(std::string title, bool initiallyExpanded, std::optional<bool> active = {},
                     std::optional<int> count = {}, std::string help = {}, double inset = 14);

    // The body, a vertical stack with 8 px spacing.
    Gtk::Box& content() { return m_content; }
    // Header controls, kept at the trailing edge in every form of the header.
    Gtk::Box& actions() { return m_actions; }

    // A change to a present value opens (true) or shuts (false) the block; a
    // change to none leaves it as it is.
    void setActive(std::optional<bool> active);
    void setCount(std::optional<int> count);
    // Opens the section when `id` changes to a new present value. The value
    // given first is what the section started with, not a change; giving the
    // same value again does nothing, so an owner opens a section the user shut
    // by giving another value.
    void reveal(const std::optional<std::string>& id);

    bool isExpanded() const { return m_expanded; }
    // Null while the block is off.
    Gtk::Button* headerButton() { return isOff() ? nullptr : &m_button; }

  private:
    bool isOff() const { return m_active == false; }
    void setExpanded(bool expanded);
    void update();

    std::string m_title;
    std::string m_help;
    std::optional<bool> m_active;
    bool m_expanded;
    bool m_revealSeen = false;
    std::optional<std::string> m_revealID;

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
    Gtk::Box m_content{Gtk::Orientation::VERTICAL, 8};
};

} // namespace morvex
