#pragma once

#include "inspector/InspectorSectionHeader.h"

#include <gtkmm/box.h>
#include <gtkmm/button.h>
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
    Gtk::Box& actions() { return m_header.actions(); }

    // A change to a present value opens (true) or shuts (false) the block; a
    // change to none leaves it as it is.
    void setActive(std::optional<bool> active) { m_header.setActive(active); }
    void setCount(std::optional<int> count) { m_header.setCount(count); }
    // Opens the section when `id` changes to a new present value. The value
    // given first is what the section started with, not a change; giving the
    // same value again does nothing, so an owner opens a section the user shut
    // by giving another value.
    void reveal(const std::optional<std::string>& id);

    bool isExpanded() const { return m_header.isExpanded(); }
    std::string title() const { return m_header.title(); }
    // Null while the block is off.
    Gtk::Button* headerButton() { return m_header.headerButton(); }

  private:
    void showBody();

    bool m_revealSeen = false;
    std::optional<std::string> m_revealID;

    InspectorSectionHeader m_header;
    Gtk::Box m_content{Gtk::Orientation::VERTICAL, 8};
};

} // namespace morvex
