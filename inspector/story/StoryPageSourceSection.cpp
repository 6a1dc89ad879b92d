/*
 * Stacks a file label, a text editor and a save button in one section.
 */
#include "inspector/story/StoryPageSourceSection.h"

namespace morvex {

StoryPageSourceSection::StoryPageSourceSection(std::function<void(std::string source)> save)
    : InspectorSection("Advanced source", true, std::nullopt, std::nullopt, {}, 14),
      m_editor(kMinEditorHeight, kMaxEditorHeight) {
    m_file.set_xalign(0);
    m_file.add_css_class("caption-heading");
    m_file.add_css_class("dim-label");
    m_save.set_halign(Gtk::Align::START);
    // The text is read at the click, so the callback gets what the editor holds then, including
    // edits made since setSource.
    m_save.signal_clicked().connect([this, save = std::move(save)] { save(source()); });
    content().append(m_file);
    content().append(m_editor);
    content().append(m_save);
}

} // namespace morvex
