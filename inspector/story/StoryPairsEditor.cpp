#include "inspector/story/StoryPairsEditor.h"

#include "inspector/InspectorSurface.h"

namespace morvex {

StoryPairsEditor::StoryPairsEditor(std::string title, bool expanded, std::string help,
                                   std::string placeholder,
                                   std::function<void(const std::string& text)> apply)
    : InspectorSection(std::move(title), expanded, std::nullopt, std::nullopt, {}, 14) {
    m_help.set_text(help);
    m_help.set_xalign(0);
    m_help.set_wrap(true);
    m_help.add_css_class("dim-label");
    m_text.set_wrap_mode(Gtk::WrapMode::WORD_CHAR);
    m_text.set_monospace(true);
    m_text.set_size_request(-1, 64);
    m_text.set_tooltip_text(placeholder.empty() ? "key: value, one pair a line" : placeholder);
    applyInspectorSurface(m_text, true);
    m_apply.set_halign(Gtk::Align::END);
    m_apply.signal_clicked().connect([this, apply = std::move(apply)] {
        m_refusal.set_visible(false);
        apply(text());
    });
    m_refusal.set_xalign(0);
    m_refusal.set_wrap(true);
    m_refusal.add_css_class("error");
    m_refusal.set_visible(false);
    content().append(m_help);
    content().append(m_text);
    content().append(m_apply);
    content().append(m_refusal);
}

void StoryPairsEditor::setText(const std::string& text) {
    if (this->text() != text) m_text.get_buffer()->set_text(text);
}

std::string StoryPairsEditor::text() const {
    return m_text.get_buffer()->get_text();
}

void StoryPairsEditor::showRefusal(const std::string& message) {
    m_refusal.set_text(message);
    m_refusal.set_visible(true);
}

} // namespace morvex
