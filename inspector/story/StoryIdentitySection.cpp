/*
 * Lays out three labels once and refills them all on each show, so nothing of the previous frame's
 * story stays behind.
 */
#include "inspector/story/StoryIdentitySection.h"

namespace morvex {

StoryIdentitySection::StoryIdentitySection() : Gtk::Box(Gtk::Orientation::VERTICAL, 4) {
    add_css_class("story-identity");
    set_margin(14);
    for (auto* label : {&m_title, &m_storyID, &m_tags}) {
        label->set_xalign(0);
        append(*label);
    }
    m_title.add_css_class("heading");
    m_title.set_wrap(true);
    m_storyID.add_css_class("monospace");
    m_storyID.add_css_class("dim-label");
    m_storyID.set_ellipsize(Pango::EllipsizeMode::MIDDLE);
    m_storyID.set_single_line_mode(true);
    m_storyID.set_selectable(true);
    m_tags.add_css_class("caption");
    m_tags.add_css_class("dim-label");
    m_tags.set_wrap(true);
}

void StoryIdentitySection::show(const CanvasNode& item, const StoryArtboardContent& story,
                                const std::optional<StoryRef>& ref) {
    m_title.set_text(item.title);
    m_storyID.set_text(story.storyID);
    // The label cuts a long id in the middle, so the tooltip carries it whole.
    m_storyID.set_tooltip_text(story.storyID);
    // The separator waits until there is text: tags "a" and "b" give "a · b". Without a ref or
    // tags the string stays empty and the label is hidden.
    std::string tags;
    if (ref)
        for (const auto& tag : ref->tags)
            tags += (tags.empty() ? "" : " · ") + tag;
    m_tags.set_text(tags);
    m_tags.set_visible(!tags.empty());
}

} // namespace morvex
