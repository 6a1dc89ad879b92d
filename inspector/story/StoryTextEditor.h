#pragma once

#include <gtkmm/label.h>
#include <gtkmm/overlay.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/textview.h>
#include <optional>
#include <string>

namespace morvex {

// A multi-line monospaced editor on the kit's well, between `minHeight` and
// `maxHeight` points tall and scrolling beyond; while it is empty it shows
// its placeholder, if it has one, which takes no clicks.
class StoryTextEditor : public Gtk::Overlay {
  public:
    StoryTextEditor(int minHeight, int maxHeight, std::optional<std::string> placeholder = std::nullopt);

    // Replaces whatever was typed; the same text leaves the cursor where it is.
    void setText(const std::string& text);
    std::string text() const;
    Gtk::TextView& textView() { return m_text; }
    const Gtk::Label& placeholder() const { return m_placeholder; }

  private:
    Gtk::ScrolledWindow m_scroller;
    Gtk::TextView m_text;
    Gtk::Label m_placeholder;
};

} // namespace morvex
