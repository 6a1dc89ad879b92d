/*
 * Parses agent text in two separate stages. `blocks` walks the lines and lets a builder gather
 * them until a blank line, heading or fence closes the block; inline marks stay in the block's
 * text. `inlineRuns` later takes such a text and feeds it line by line to md4c, whose callbacks a
 * collector turns into styled runs. If md4c refuses one line, the whole text falls back to a
 * single plain run.
 */
#include "agent/AgentMarkdown.h"

#include <cctype>
#include <md4c.h>

namespace morvex {
namespace {

// Added before parsing and cut off the first run afterwards, so it must never reach the caller.
constexpr std::string_view kMarkdownLineGuard = "\xE2\x80\x8B";

bool isMarkdownBlank(char c) {
    return c == ' ' || c == '\t';
}

std::string_view markdownTrimmedLine(std::string_view line) {
    while (!line.empty() && isMarkdownBlank(line.front()))
        line.remove_prefix(1);
    while (!line.empty() && isMarkdownBlank(line.back()))
        line.remove_suffix(1);
    return line;
}

// Every character before the first space is "#", and there is at least one.
std::optional<std::string_view> markdownHeadingText(std::string_view trimmed) {
    // "## Plan" has its space at 2 and yields "Plan"; "#tag" has none and is no heading. The
    // number of "#" is neither limited nor kept.
    auto space = trimmed.find(' ');
    if (space == std::string_view::npos || space == 0) return std::nullopt;
    for (std::size_t i = 0; i < space; ++i)
        if (trimmed[i] != '#') return std::nullopt;
    return trimmed.substr(space + 1);
}

// Gathers lines and emits them as blocks whose ids equal their index. `inCode` is read at flush
// time, so callers must flush before changing it, or the gathered lines get the wrong style.
class MarkdownBlockBuilder {
  public:
    void append(AgentMarkdown::Block::Style style, std::string text) {
        // Empty text adds no block, so several blank lines in a row leave no gaps in the ids.
        if (text.empty()) return;
        m_blocks.push_back({static_cast<int>(m_blocks.size()), style, std::move(text)});
    }
    void flush() {
        std::string joined;
        for (std::size_t i = 0; i < m_buffer.size(); ++i) {
            // Line breaks go between lines only: "a" and "b" become "a\nb", with none at the end.
            if (i > 0) joined += '\n';
            joined += m_buffer[i];
        }
        append(inCode ? AgentMarkdown::Block::Style::code : AgentMarkdown::Block::Style::paragraph,
               std::move(joined));
        m_buffer.clear();
    }
    void add(std::string line) { m_buffer.push_back(std::move(line)); }
    // Hands over the blocks and leaves out lines still buffered, so it comes after the last flush.
    std::vector<AgentMarkdown::Block> take() { return std::move(m_blocks); }

    bool inCode = false;

  private:
    std::vector<AgentMarkdown::Block> m_blocks;
    std::vector<std::string> m_buffer;
};

void appendMarkdownRun(std::vector<AgentMarkdown::Run>& runs, AgentMarkdown::Run run) {
    if (run.text.empty()) return;
    if (!runs.empty()) {
        auto& last = runs.back();
        // Neighbours with the same look are joined, because md4c may deliver one stretch of text
        // in several pieces.
        if (last.strong == run.strong && last.emphasis == run.emphasis && last.code == run.code &&
            last.strikethrough == run.strikethrough && last.link == run.link) {
            last.text += run.text;
            return;
        }
    }
    runs.push_back(std::move(run));
}

AgentMarkdown::Run plainMarkdownRun(std::string_view text) {
    AgentMarkdown::Run run;
    run.text = std::string(text);
    return run;
}

// Collects md4c's callbacks for one line of inline text into runs.
struct InlineRunCollector {
    // These are depths, not flags: for emphasis inside emphasis the inner close goes from 2 to 1,
    // and the text after it stays emphasised.
    int strong = 0;
    int emphasis = 0;
    int code = 0;
    int strikethrough = 0;
    // One entry per open link, the innermost last; nullopt marks a link whose address was refused.
    std::vector<std::optional<std::string>> links;
    std::vector<AgentMarkdown::Run> runs;

    void add(std::string_view text) {
        appendMarkdownRun(runs,
                          AgentMarkdown::Run{std::string(text), strong > 0, emphasis > 0, code > 0,
                                             strikethrough > 0, links.empty() ? std::nullopt : links.back()});
    }

    static int enterSpan(MD_SPANTYPE type, void* detail, void* userdata) {
        auto& self = *static_cast<InlineRunCollector*>(userdata);
        switch (type) {
        case MD_SPAN_STRONG:
            ++self.strong;
            break;
        case MD_SPAN_EM:
            ++self.emphasis;
            break;
        case MD_SPAN_CODE:
            ++self.code;
            break;
        case MD_SPAN_DEL:
            ++self.strikethrough;
            break;
        case MD_SPAN_A: {
            auto* link = static_cast<MD_SPAN_A_DETAIL*>(detail);
            // md4c's text is not null-terminated, so the size has to be passed along.
            std::string address(link->href.text, link->href.size);
            // A refused address is pushed as well, so that each `leaveSpan` pops its own entry.
            // The link's words are still shown, just without an address.
            self.links.push_back(AgentMarkdown::isOpenableLink(address) ? std::optional(address)
                                                                        : std::nullopt);
            break;
        }
        default:
            break;
        }
        return 0;
    }
    static int leaveSpan(MD_SPANTYPE type, void*, void* userdata) {
        auto& self = *static_cast<InlineRunCollector*>(userdata);
        switch (type) {
        case MD_SPAN_STRONG:
            --self.strong;
            break;
        case MD_SPAN_EM:
            --self.emphasis;
            break;
        case MD_SPAN_CODE:
            --self.code;
            break;
        case MD_SPAN_DEL:
            --self.strikethrough;
            break;
        case MD_SPAN_A:
            if (!self.links.empty()) self.links.pop_back();
            break;
        default:
            break;
        }
        return 0;
    }
    static int text(MD_TEXTTYPE type, const MD_CHAR* text, MD_SIZE size, void* userdata) {
        auto& self = *static_cast<InlineRunCollector*>(userdata);
        switch (type) {
        case MD_TEXT_NULLCHAR:
            // md4c reports a zero byte as its own text type; the replacement character takes its
            // place.
            self.add("\xEF\xBF\xBD");
            break;
        case MD_TEXT_BR:
        case MD_TEXT_SOFTBR:
            self.add("\n");
            break;
        default:
            self.add(std::string_view(text, size));
            break;
        }
        return 0;
    }
    // The blocks md4c opens around the line carry nothing of use here. Returning 0, as in the
    // other callbacks, lets the parse go on; any other value would abort it.
    static int block(MD_BLOCKTYPE, void*, void*) { return 0; }
};

// One line's inline syntax. The zero-width space in front keeps md4c from
// reading the line as a block (a list item, a quote, a rule, a heading), so
// only its inline syntax counts.
std::optional<std::vector<AgentMarkdown::Run>> parseMarkdownInlineLine(std::string_view content) {
    std::string source(kMarkdownLineGuard);
    source += content;
    MD_PARSER parser{};
    parser.abi_version = 0;
    // Raw HTML is switched off, so tags in agent text come through as ordinary characters.
    parser.flags = MD_FLAG_NOHTML | MD_FLAG_STRIKETHROUGH;
    parser.enter_block = &InlineRunCollector::block;
    parser.leave_block = &InlineRunCollector::block;
    parser.enter_span = &InlineRunCollector::enterSpan;
    parser.leave_span = &InlineRunCollector::leaveSpan;
    parser.text = &InlineRunCollector::text;
    InlineRunCollector collector;
    if (md_parse(source.data(), static_cast<MD_SIZE>(source.size()), &parser, &collector) != 0)
        return std::nullopt;
    auto& runs = collector.runs;
    // If the guard does not lead the first run, the line was not read as plain inline text, and
    // the caller must fall back.
    if (runs.empty() || !runs.front().text.starts_with(kMarkdownLineGuard)) return std::nullopt;
    runs.front().text.erase(0, kMarkdownLineGuard.size());
    // For "**bold**" the guard stood in a plain run of its own, which is now empty and must go;
    // for "hi" it shared the run with the text.
    if (runs.front().text.empty()) runs.erase(runs.begin());
    return std::move(runs);
}

} // namespace

std::vector<AgentMarkdown::Block> AgentMarkdown::blocks(std::string_view text) {
    MarkdownBlockBuilder builder;
    std::size_t start = 0;
    // `<=` also visits the piece after the last line break: "a\n" gives the lines "a" and "".
    while (start <= text.size()) {
        auto end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        auto raw = text.substr(start, end - start);
        auto trimmed = markdownTrimmedLine(raw);
        // Any line starting with a fence toggles code mode, and the rest of that line, such as a
        // language name, is dropped. Flushing first gives the gathered lines the style they were
        // read in.
        if (trimmed.starts_with("```")) {
            builder.flush();
            builder.inCode = !builder.inCode;
        } else if (builder.inCode) {
            // Tested before blank lines, headings and bullets, so code keeps its empty lines, its
            // indentation and lines such as "# note".
            builder.add(std::string(raw));
        } else if (trimmed.empty()) {
            builder.flush();
        } else if (auto heading = markdownHeadingText(trimmed)) {
            builder.flush();
            builder.append(Block::Style::heading, std::string(*heading));
        } else if (trimmed.starts_with("- ") || trimmed.starts_with("* ")) {
            // "  - item" becomes "  • item" and stays in the same paragraph as its neighbours.
            // Only spaces count as indent; a tab ends the count.
            std::size_t indent = 0;
            while (indent < raw.size() && raw[indent] == ' ')
                ++indent;
            builder.add(std::string(indent, ' ') + "\u2022 " + std::string(trimmed.substr(2)));
        } else {
            builder.add(std::string(raw));
        }
        start = end + 1;
    }
    // Emits a last paragraph with no blank line after it, and the content of a fence that was
    // never closed.
    builder.flush();
    return builder.take();
}

std::vector<AgentMarkdown::Run> AgentMarkdown::inlineRuns(std::string_view text) {
    std::vector<Run> runs;
    std::size_t start = 0;
    // Each line is parsed alone, so emphasis or a link cannot run across a line break.
    while (start <= text.size()) {
        auto end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        auto line = text.substr(start, end - start);
        // White space at either end is kept as typed: md4c would drop it.
        std::size_t lead = 0;
        while (lead < line.size() && isMarkdownBlank(line[lead]))
            ++lead;
        // For "  *hi* \r" `lead` is 2 and `trail` is 6, which leaves "*hi*" to parse. In a line of
        // blanks `lead` already equals the size, so the first run takes it all and nothing is
        // added twice.
        std::size_t trail = line.size();
        while (trail > lead && (isMarkdownBlank(line[trail - 1]) || line[trail - 1] == '\r'))
            --trail;
        appendMarkdownRun(runs, plainMarkdownRun(line.substr(0, lead)));
        auto content = line.substr(lead, trail - lead);
        if (!content.empty()) {
            auto parsed = parseMarkdownInlineLine(content);
            // Discards the runs of earlier lines too and returns the whole text as typed, marks
            // included.
            if (!parsed) return {plainMarkdownRun(text)};
            for (auto& run : *parsed)
                appendMarkdownRun(runs, std::move(run));
        }
        appendMarkdownRun(runs, plainMarkdownRun(line.substr(trail)));
        if (end < text.size()) appendMarkdownRun(runs, plainMarkdownRun("\n"));
        start = end + 1;
    }
    return runs;
}

// The limit counts bytes and leaves out the added "…". With limit 2, "aé" takes three bytes and
// the cut at 2 lands inside "é", so it moves back to 1 and gives "a…".
std::string AgentMarkdown::limited(std::string_view text, std::size_t limit) {
    if (text.size() <= limit) return std::string(text);
    auto cut = limit;
    // Back up over continuation bytes so no character is split.
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80)
        --cut;
    return std::string(text.substr(0, cut)) + "\u2026";
}

bool AgentMarkdown::isOpenableLink(std::string_view address) {
    auto lower = std::string(address.substr(0, 8));
    for (auto& c : lower)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return lower.starts_with("https://") || lower.starts_with("http://") || lower.starts_with("mailto:");
}

} // namespace morvex
