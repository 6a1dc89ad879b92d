#pragma once

#include "inspector/InspectorSection.h"
#include "inspector/story/StoryTextEditor.h"

#include <functional>
#include <gtkmm/button.h>
#include <gtkmm/label.h>
#include <string>

namespace morvex {

// A manual field: "key: value" pairs as text and an "Apply <title>" button,
// for values a story's controls do not declare or cannot be read. Typing
// alone changes nothing.
class StoryPairsEditor : public InspectorSection {
  public:
    static constexpr int kMinEditorHeight = 72;
    static constexpr int kMaxEditorHeight = 120;

    StoryPairsEditor(std::string sectionTitle, bool expanded, std::string title, std::string help,
                     std::optional<std::string> placeholder,
                     std::function<void(const std::string& text)> apply);

    // Replaces whatever was typed and not applied.
    void setText(const std::string& text) { m_editor.setText(text); }
    std::string text() const { return m_editor.text(); }
    Gtk::TextView& textView() { return m_editor.textView(); }
    const StoryTextEditor& editor() const { return m_editor; }
    Gtk::Button& applyButton() { return m_apply; }
    void showRefusal(const std::string& message);

  private:
    Gtk::Label m_title;
    Gtk::Label m_help;
    StoryTextEditor m_editor;
    Gtk::Button m_apply;
    Gtk::Label m_refusal;
};

} // namespace morvex
