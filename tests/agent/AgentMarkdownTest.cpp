/*
 * Markdown is handled in two steps that are checked separately: blocks() splits a text into
 * headings, paragraphs and code, and inlineRuns() turns one stretch of text into styled runs. Both
 * use tables of input and exact expected output, so spaces, line breaks and leftover markers
 * count. The last test covers limited(), which shortens text by bytes without splitting a
 * character, and a very large input.
 */
#include "agent/AgentMarkdown.h"

#include <gtest/gtest.h>

namespace morvex {
namespace {

using Block = AgentMarkdown::Block;
using Style = AgentMarkdown::Block::Style;
using MarkdownRun = AgentMarkdown::Run;

// Checks that block ids count up from zero in order, then drops them, so the tables need to list
// only style and text.
std::vector<std::pair<Style, std::string>> parsed(std::string_view text) {
    std::vector<std::pair<Style, std::string>> blocks;
    int expectedID = 0;
    for (const auto& block : AgentMarkdown::blocks(text)) {
        EXPECT_EQ(block.id, expectedID++);
        blocks.emplace_back(block.style, block.text);
    }
    return blocks;
}

TEST(AgentMarkdownTest, SplitsTextIntoBlocks) {
    struct Case {
        const char* name;
        std::string text;
        std::vector<std::pair<Style, std::string>> expected;
    };
    // Only one space after the hashes is consumed, so "##  Spaced" keeps the other. A blank line
    // must be truly empty to end a paragraph: between "\r\n" and "\r\n" there is still a carriage
    // return, so that text stays one block.
    const std::vector<Case> cases = {
        {"empty", "", {}},
        {"heading then paragraph",
         "# Title\nplain",
         {{Style::heading, "Title"}, {Style::paragraph, "plain"}}},
        {"extra spaces after the hashes stay", "##  Spaced", {{Style::heading, " Spaced"}}},
        {"hashes glued to text make no heading", "#tag here", {{Style::paragraph, "#tag here"}}},
        {"mixed first word makes no heading", "#a# b", {{Style::paragraph, "#a# b"}}},
        {"bullets stay lines of their paragraph, spaces kept, tab dropped",
         "Intro\n  - two\n\t* tab",
         {{Style::paragraph, "Intro\n  \u2022 two\n\u2022 tab"}}},
        {"fence with a language keeps indentation and drops the fence",
         "```cpp\n  int x;\n# not a heading\n```\nafter",
         {{Style::code, "  int x;\n# not a heading"}, {Style::paragraph, "after"}}},
        {"indented fence closes a block", "```\ncode\n    ```", {{Style::code, "code"}}},
        {"unclosed fence takes the rest",
         "a\n```\nb\n\nc",
         {{Style::paragraph, "a"}, {Style::code, "b\n\nc"}}},
        {"empty code block makes nothing", "```\n```\nx", {{Style::paragraph, "x"}}},
        {"two blank lines make no empty block",
         "one\n\n\ntwo",
         {{Style::paragraph, "one"}, {Style::paragraph, "two"}}},
        {"a carriage-return line is not blank", "one\r\n\r\ntwo\r", {{Style::paragraph, "one\r\n\r\ntwo\r"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(parsed(c.text), c.expected);
    }
}

// A run with no style and no link; tests switch on the one property they need.
MarkdownRun plain(std::string text) {
    MarkdownRun run;
    run.text = std::move(text);
    return run;
}

TEST(AgentMarkdownTest, RendersInlineSyntaxIntoRuns) {
    MarkdownRun strong = plain("bold");
    strong.strong = true;
    MarkdownRun emphasis = plain("soft");
    emphasis.emphasis = true;
    // The stars belong to the code text. Emphasis stays off for this run, so parsing inside the
    // backticks would fail the comparison.
    MarkdownRun code = plain("a *b*");
    code.code = true;
    MarkdownRun link = plain("docs");
    link.link = "https://example.com/x";
    struct Case {
        const char* name;
        std::string text;
        std::vector<MarkdownRun> expected;
    };
    // For the file link the expected run has no address at all: the label is kept and the target
    // dropped. Markers without a partner come back unchanged as text.
    const std::vector<Case> cases = {
        {"strong and emphasis", "**bold** and _soft_", {strong, plain(" and "), emphasis}},
        {"code spans hide their syntax", "`a *b*`", {code}},
        {"links keep their address", "see [docs](https://example.com/x)", {plain("see "), link}},
        {"a link a click may not open is plain text", "[run](file:///etc/passwd)", {plain("run")}},
        {"line breaks and runs of spaces stay", "  one  \ntwo   three", {plain("  one  \ntwo   three")}},
        {"block syntax is left alone", "1. first\n> quote\n---", {plain("1. first\n> quote\n---")}},
        {"html is text", "<b>hi</b>", {plain("<b>hi</b>")}},
        {"unbalanced markers are text", "**open and `tick", {plain("**open and `tick")}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(AgentMarkdown::inlineRuns(c.text), c.expected);
    }
}

TEST(AgentMarkdownTest, LimitsLongTextAtACharacterBoundary) {
    // Ten one-byte letters and two accented ones of two bytes each make 14 bytes.
    std::string text(10, 'a');
    text += "\u00E9\u00E9";
    // Byte 11 falls inside the first accented letter, so the cut moves back to 10. A limit of 12
    // ends exactly after that letter and keeps it. The ellipsis is added on top of the limit.
    EXPECT_EQ(AgentMarkdown::limited(text, 11), std::string(10, 'a') + "\u2026");
    EXPECT_EQ(AgentMarkdown::limited(text, 12), std::string(10, 'a') + "\u00E9\u2026");
    EXPECT_EQ(AgentMarkdown::limited(text, 100), text);

    // A megabyte of markdown parses in one pass without trouble.
    std::string big;
    while (big.size() < 1'000'000)
        big += "- **item** with `code`\n";
    // Bullets are lines of a paragraph and no line here is blank, so the whole text is one block.
    EXPECT_EQ(AgentMarkdown::blocks(big).size(), 1u);
    // The 3 extra bytes are the ellipsis in UTF-8.
    EXPECT_LE(AgentMarkdown::limited(big).size(), AgentMarkdown::kDisplayLimit + 3);
}

} // namespace
} // namespace morvex
