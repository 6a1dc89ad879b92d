#pragma once

#include "platform/Error.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace morvex {

// The story index a Storybook development server serves as "/index.json", as
// far as the catalog reads it: only "entries" and six members of each entry.
struct StorybookIndexFile {
    struct Entry {
        std::string type;
        std::string id;
        std::string name;
        std::string title;
        std::optional<std::string> importPath;
        std::optional<std::string> componentPath;
        std::optional<std::vector<std::string>> tags;
    };

    // In the order the document lists them; the keys of "entries" are not kept.
    std::vector<Entry> entries;

    // Reads the document as a whole or not at all: anything but a JSON object
    // with an "entries" object of entry objects, each with text "type", "id",
    // "name" and "title", optional text paths and optional text tags, fails.
    // Null counts as missing; unknown members of any shape are skipped.
    static Result<StorybookIndexFile> decode(std::string_view bytes);
};

inline constexpr std::string_view kStoryIndexUnreadable = "storyIndex.unreadable";

} // namespace morvex
