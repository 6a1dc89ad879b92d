#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace morvex {

// The small markdown dialect of agent text: paragraphs, headings, fenced code
// blocks and bullet lines, with emphasis, code spans and links inside
// paragraphs and headings. Display-free: the views draw its blocks and runs.
struct AgentMarkdown {
    struct Block {
        enum class Style { paragraph, heading, code };
        // Position in the parse result, from 0.
        int id = 0;
        Style style = Style::paragraph;
        std::string text;
        friend bool operator==(const Block&, const Block&) = default;
    };

    // A stretch of inline text with one look.
    struct Run {
        std::string text;
        bool strong = false;
        bool emphasis = false;
        bool code = false;
        bool strikethrough = false;
        // Set only for addresses a click may open (http, https, mailto).
        std::optional<std::string> link;
        friend bool operator==(const Run&, const Run&) = default;
    };

    // Agent messages can be megabytes; a label of that size stalls the
    // frame clock, so the views draw at most this much of one text.
    static constexpr std::size_t kDisplayLimit = 64 * 1024;

    // The block parse of `text`. Never fails.
    static std::vector<Block> blocks(std::string_view text);
    // The inline runs of one block's text, with its line breaks and runs of
    // spaces kept. Text the inline parser refuses comes back as one plain run.
    static std::vector<Run> inlineRuns(std::string_view text);
    // `text` cut to at most `limit` bytes at a character boundary, with "…"
    // appended when anything was cut.
    static std::string limited(std::string_view text, std::size_t limit = kDisplayLimit);
    // Whether a click on a link may hand `address` to the desktop.
    static bool isOpenableLink(std::string_view address);
};

} // namespace morvex
