#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace morvex {

// The onboarding pages a new, empty canvas starts with: four complete HTML
// documents shown side by side as HTML frames. They carry their styles and
// pictures inline, so they render without a project or a network.
namespace WelcomeArtboard {

struct Page {
    // The frame's title.
    std::string title;
    std::string html;
};

// The four pages in order. `connectionPrompt` is the text an agent is given
// to reach this canvas; the first page shows it and copies it.
std::vector<Page> pages(std::string_view connectionPrompt);

} // namespace WelcomeArtboard

} // namespace morvex
