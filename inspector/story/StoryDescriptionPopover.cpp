/*
 * Builds a fixed layout of two labels from the texts given at construction; nothing updates them
 * afterwards.
 */
#include "inspector/story/StoryDescriptionPopover.h"

namespace morvex {

StoryDescriptionPopover::StoryDescriptionPopover(const std::string& name, const std::string& description) {
    add_css_class("story-description-popover");
    m_layout.set_margin(14);
    // The 14-pixel margins come on top of this request: 290 - 28 = 262, and 262 + 14 + 14 is
    // kWidth again.
    m_layout.set_size_request(kWidth - 28, -1);
    m_name.set_text(name);
    m_name.set_xalign(0);
    m_name.add_css_class("heading");
    m_description.set_text(description);
    m_description.set_xalign(0);
    m_description.set_wrap(true);
    m_description.set_wrap_mode(Pango::WrapMode::WORD_CHAR);
    m_description.set_max_width_chars(40);
    m_description.set_selectable(true);
    m_layout.append(m_name);
    m_layout.append(m_description);
    set_child(m_layout);
}

} // namespace morvex
