#pragma once

#include "inspector/InspectorSection.h"
#include "inspector/story/StoryTextEditor.h"

#include <functional>
#include <gtkmm/button.h>
#include <gtkmm/label.h>
#include <string>

namespace morvex {

// "Advanced source": a design page's module as the preview runs it, edited
// as text; nothing reaches the document until "Save changes" hands the text
// to `save`.
class StoryPageSourceSection : public InspectorSection {
  public:
    static constexpr int kMinEditorHeight = 220;
    static constexpr int kMaxEditorHeight = 420;

    explicit StoryPageSourceSection(std::function<void(std::string source)> save);

    // Replaces whatever was typed and not saved.
    void setSource(const std::string& source) { m_editor.setText(source); }
    std::string source() const { return m_editor.text(); }
    Gtk::TextView& textView() { return m_editor.textView(); }
    const Gtk::Label& fileLabel() const { return m_file; }
    Gtk::Button& saveButton() { return m_save; }

  private:
    Gtk::Label m_file{"PAGE.TSX"};
    StoryTextEditor m_editor;
    Gtk::Button m_save{"Save changes"};
};

} // namespace morvex
