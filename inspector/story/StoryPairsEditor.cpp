/*
 * Builds a section with a heading, help text, an editor, an apply button and an error line that
 * starts hidden. The raw text goes to the callback unparsed, and an owner that cannot accept it
 * answers with showRefusal.
 */
#include "inspector/story/StoryPairsEditor.h"

#include <glibmm/ustring.h>

namespace morvex {

StoryPairsEditor::StoryPairsEditor(std::string sectionTitle, bool expanded, std::string title,
                                   std::string help, std::optional<std::string> placeholder,
                                   std::function<void(const std::string& text)> apply)
    : InspectorSection(std::move(sectionTitle), expanded, std::nullopt, std::nullopt, {}, 14),
      m_editor(kMinEditorHeight, kMaxEditorHeight, std::move(placeholder)), m_apply("Apply " + title) {
    // ustring uppercases whole Unicode characters, so accented letters change too.
    m_title.set_text(Glib::ustring(title).uppercase());
    m_title.set_xalign(0);
    m_title.add_css_class("caption-heading");
    m_title.add_css_class("dim-label");
    m_help.set_text(help);
    m_help.set_xalign(0);
    m_help.set_wrap(true);
    m_help.add_css_class("caption");
    m_help.add_css_class("dim-label");
    m_apply.set_halign(Gtk::Align::START);
    m_apply.signal_clicked().connect([this, apply = std::move(apply)] {
        // Hidden before the callback runs, since the callback may call showRefusal itself; hiding
        // afterwards would wipe the new message.
        m_refusal.set_visible(false);
        apply(text());
    });
    m_refusal.set_xalign(0);
    m_refusal.set_wrap(true);
    m_refusal.add_css_class("error");
    m_refusal.set_visible(false);
    content().append(m_title);
    content().append(m_help);
    content().append(m_editor);
    content().append(m_apply);
    content().append(m_refusal);
}

// The message stays up until the next click on Apply; typing or setText does not remove it.
void StoryPairsEditor::showRefusal(const std::string& message) {
    m_refusal.set_text(message);
    m_refusal.set_visible(true);
}

} // namespace morvex
