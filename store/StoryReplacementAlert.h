#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace morvex {

// The chooser of a story for an artboard whose own story the index no longer
// lists: a field that lists the candidates and completes what is typed.
struct StoryReplacementAlert {
    static constexpr std::string_view kMessage = "Choose a replacement story";
    static constexpr std::string_view kInformative =
        "The frame’s title, comments, size, and saved properties will be kept. Properties may need review "
        "for the new component.";
    // In order; the first replaces the story with the one chosen.
    static constexpr std::string_view kReplaceButton = "Replace story";
    static constexpr std::string_view kCancelButton = "Cancel";
    // Joins a candidate's title and name in the list.
    static constexpr std::string_view kTitleNameSeparator = " · ";

    // What the field held when the person pressed the first button.
    struct Answer {
        // The position of the entry picked from the list, if one was.
        std::optional<std::size_t> picked;
        // The text in the field.
        std::string text;
    };

    // Each candidate's title, the separator and its name, in the order offered.
    std::vector<std::string> choices;
};

} // namespace morvex
