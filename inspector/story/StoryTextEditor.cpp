/*
 * Layers a placeholder label over a scrolled text view, since GTK's text view has no placeholder
 * of its own. The label's visibility follows the buffer's changed signal, so typing and setText
 * both update it.
 */
#include "inspector/story/StoryTextEditor.h"

#include "inspector/InspectorSurface.h"

namespace morvex {

namespace {
constexpr int kPadding = 8;
// The placeholder starts where the first typed character would.
constexpr int kPlaceholderInset = kPadding + 5;
} // namespace

StoryTextEditor::StoryTextEditor(int minHeight, int maxHeight, std::optional<std::string> placeholder) {
    m_text.set_wrap_mode(Gtk::WrapMode::WORD_CHAR);
    m_text.set_monospace(true);
    m_text.set_left_margin(kPadding);
    m_text.set_right_margin(kPadding);
    m_text.set_top_margin(kPadding);
    m_text.set_bottom_margin(kPadding);
    m_scroller.set_child(m_text);
    // No horizontal scrolling: long lines wrap instead, breaking inside a word if they must.
    m_scroller.set_policy(Gtk::PolicyType::NEVER, Gtk::PolicyType::AUTOMATIC);
    m_scroller.set_min_content_height(minHeight);
    m_scroller.set_max_content_height(maxHeight);
    // Lets the editor grow with its text between the two limits; without it the height would not
    // follow the content.
    m_scroller.set_propagate_natural_height(true);
    applyInspectorSurface(m_scroller, true);
    set_child(m_scroller);

    m_placeholder.set_text(placeholder.value_or(""));
    m_placeholder.add_css_class("monospace");
    m_placeholder.add_css_class("dim-label");
    m_placeholder.set_halign(Gtk::Align::START);
    m_placeholder.set_valign(Gtk::Align::START);
    m_placeholder.set_margin_start(kPlaceholderInset);
    m_placeholder.set_margin_top(kPadding);
    // Clicks pass through the label to the text view beneath, so clicking on the hint still places
    // the cursor.
    m_placeholder.set_can_target(false);
    // The field's own label names it; the hint is for the eye only.
    gtk_accessible_update_state(GTK_ACCESSIBLE(m_placeholder.gobj()), GTK_ACCESSIBLE_STATE_HIDDEN, TRUE, -1);
    add_overlay(m_placeholder);
    // Without a placeholder, shown is false and the label stays hidden even when the buffer is
    // empty.
    auto follow = [this, shown = placeholder.has_value()] {
        m_placeholder.set_visible(shown && m_text.get_buffer()->get_char_count() == 0);
    };
    m_text.get_buffer()->signal_changed().connect(follow);
    // The signal has not fired yet, so the first state is set by hand.
    follow();
}

void StoryTextEditor::setText(const std::string& text) {
    // Skipping equal text also avoids a changed signal, so showing the same value again does not
    // disturb someone who is typing.
    if (this->text() != text) m_text.get_buffer()->set_text(text);
}

std::string StoryTextEditor::text() const {
    return m_text.get_buffer()->get_text();
}

} // namespace morvex
