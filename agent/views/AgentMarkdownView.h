#pragma once

#include "agent/AgentMarkdown.h"

#include <gtkmm/box.h>
#include <optional>
#include <string>
#include <string_view>

namespace Gtk {
class Label;
}

namespace morvex {

// Agent text drawn as its markdown blocks: paragraphs and headings as
// selectable labels with inline styles and links, code blocks monospaced on
// the input surface, scrolling sideways. Links open in the desktop's
// browser only when clicked, and only http, https and mailto addresses.
class AgentMarkdownView : public Gtk::Box {
  public:
    // `lineLimit` cuts each block at that many lines.
    explicit AgentMarkdownView(std::string_view text, std::optional<int> lineLimit = std::nullopt);

    // The Pango markup of inline runs, every text escaped.
    static std::string markup(const std::vector<AgentMarkdown::Run>& runs);
    // Hands a clicked link to the desktop; true when it was one a click may open.
    static bool openLink(const std::string& address);

  private:
    Gtk::Label& inlineLabel(const std::string& text, std::optional<int> lineLimit);
};

} // namespace morvex
