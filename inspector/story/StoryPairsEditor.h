#pragma once

#include "inspector/InspectorSection.h"

#include <functional>
#include <gtkmm/button.h>
#include <gtkmm/label.h>
#include <gtkmm/textview.h>
#include <string>

namespace morvex {

// A manual field: "key: value" pairs as text and an Apply button, for values
// a story's controls do not declare or cannot be read.
class StoryPairsEditor : public InspectorSection {
  public:
    StoryPairsEditor(std::string title, bool expanded, std::string help, std::string placeholder,
                     std::function<void(const std::string& text)> apply);

    // Replaces whatever was typed and not applied.
    void setText(const std::string& text);
    std::string text() const;
    Gtk::TextView& textView() { return m_text; }
    Gtk::Button& applyButton() { return m_apply; }
    void showRefusal(const std::string& message);

  private:
    Gtk::Label m_help;
    Gtk::TextView m_text;
    Gtk::Button m_apply{"Apply"};
    Gtk::Label m_refusal;
};

} // namespace morvex
