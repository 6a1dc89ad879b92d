/*
 * Turns titles into Storybook ids and folder names, vets folder names before they become paths,
 * and reads or rewrites the source text of design pages. Ids and slugs take the same road: the
 * title is repaired and lower-cased, walked one code point at a time and joined with dashes, and
 * only the test for which characters stay differs. The source functions work by plain text search,
 * without parsing the page, so they depend on the exact wording of the wrappers they look for.
 * Nothing here keeps state or changes the page it is given.
 */
#include "document/DesignPageSupport.h"

#include "platform/Utf8.h"

#include <cctype>
#include <glib.h>
#include <memory>

namespace morvex {

namespace {

// Folder names of the common Linux file systems hold at most 255 bytes; a
// made slug leaves room for the "-<n>" that makes it unique in a document.
constexpr std::size_t kLongestFolderName = 255;
constexpr std::size_t kLongestMadeSlug = 200;

using GText = std::unique_ptr<char, decltype(&g_free)>;

// Full Unicode lower-casing; text that is not UTF-8 is repaired first, so a
// broken byte becomes U+FFFD and then a separator.
std::string unicodeLowercased(std::string_view text) {
    // A NUL inside the text counts as invalid and is replaced too, so the -1 below and the walk in
    // forEachScalar reach the real end of the title.
    GText valid(g_utf8_make_valid(text.data(), static_cast<gssize>(text.size())), g_free);
    GText lower(g_utf8_strdown(valid.get(), -1), g_free);
    return lower.get();
}

// Needs valid UTF-8, since each step trusts the lead byte for the length of the character.
template <typename Visit> void forEachScalar(const std::string& text, Visit visit) {
    for (const char* at = text.c_str(); *at; at = g_utf8_next_char(at)) {
        const char* next = g_utf8_next_char(at);
        visit(g_utf8_get_char(at), std::string_view(at, static_cast<std::size_t>(next - at)));
    }
}

// Marks count as part of a word: without them a combining accent or vowel sign would split it with
// a "-".
bool isLetterMarkOrNumber(gunichar c) {
    switch (g_unichar_type(c)) {
    case G_UNICODE_LOWERCASE_LETTER:
    case G_UNICODE_MODIFIER_LETTER:
    case G_UNICODE_OTHER_LETTER:
    case G_UNICODE_TITLECASE_LETTER:
    case G_UNICODE_UPPERCASE_LETTER:
    case G_UNICODE_SPACING_MARK:
    case G_UNICODE_ENCLOSING_MARK:
    case G_UNICODE_NON_SPACING_MARK:
    case G_UNICODE_DECIMAL_NUMBER:
    case G_UNICODE_LETTER_NUMBER:
    case G_UNICODE_OTHER_NUMBER:
        return true;
    default:
        return false;
    }
}

// The characters Storybook's id rule turns into "-"; all others stay.
bool isStorybookSeparator(gunichar c) {
    // "-" is itself in the list, so dashes already in a title merge with their neighbours: "a - b"
    // gives "a-b".
    static constexpr std::string_view kASCII = " '`~!@#$%^&*()_|+-=?;:\",.<>{}[]\\/";
    if (c < 0x80) return kASCII.find(static_cast<char>(c)) != std::string_view::npos;
    switch (c) {
    case 0x2019: // ’
    case 0x2013: // –
    case 0x2014: // —
    case 0x2015: // ―
    case 0x2032: // ′
    case 0x00BF: // ¿
        return true;
    default:
        return false;
    }
}

// Joins the kept pieces of `text` with single "-", dropping empty ones.
template <typename Keep> std::string dashJoined(const std::string& text, Keep keep) {
    std::string out;
    bool pendingDash = false;
    forEachScalar(text, [&](gunichar c, std::string_view bytes) {
        if (!keep(c)) {
            // A dash is only noted here and written before the next kept character, so none can
            // lead or trail: " foo / bar " gives "foo-bar".
            pendingDash = !out.empty();
            return;
        }
        if (pendingDash) out.push_back('-');
        pendingDash = false;
        out += bytes;
    });
    return out;
}

// Looks at the previous character as it was written, not as lower-cased, so a run of capitals
// stays together: "MyHTMLPage2Go" gives "my-htmlpage2-go".
std::string exportID(std::string_view exportName) {
    std::string id;
    for (std::size_t i = 0; i < exportName.size(); ++i) {
        auto c = static_cast<unsigned char>(exportName[i]);
        if (std::isupper(c) && i > 0) {
            auto previous = static_cast<unsigned char>(exportName[i - 1]);
            if (std::islower(previous) || std::isdigit(previous)) id.push_back('-');
        }
        id.push_back(static_cast<char>(std::tolower(c)));
    }
    return id;
}

// Cuts at a character boundary and drops a "-" the cut left at the end.
std::string shortened(std::string slug, std::size_t limit) {
    if (slug.size() <= limit) return slug;
    std::size_t end = limit;
    // `end` is the first byte to go; while it continues a character, the cut would split that
    // character. With a limit of 200 and a three-byte character at 199, the slug ends up 199 bytes
    // long.
    while (end > 0 && (static_cast<unsigned char>(slug[end]) & 0xC0) == 0x80)
        --end;
    slug.resize(end);
    while (!slug.empty() && slug.back() == '-')
        slug.pop_back();
    return slug;
}

} // namespace

std::string designPageStoryID(std::string_view storyTitle, std::string_view exportName) {
    std::string titleID =
        dashJoined(unicodeLowercased(storyTitle), [](gunichar c) { return !isStorybookSeparator(c); });
    return titleID + "--" + exportID(exportName);
}

// Works out to "morvex-design-pages--preview".
std::string designPagesHarnessStoryID() {
    return designPageStoryID(kDesignPagesHarnessTitle, kDesignPagesHarnessExport);
}

std::string designPageSlug(std::string_view title) {
    std::string slug =
        shortened(dashJoined(unicodeLowercased(title), isLetterMarkOrNumber), kLongestMadeSlug);
    return slug.empty() ? std::string("design-page") : slug;
}

bool isSafeDesignPageSlug(std::string_view slug) {
    // Measured in bytes and against the full 255, so a made slug that has gained its "-<n>" still
    // passes.
    if (slug.empty() || slug.size() > kLongestFolderName || !isValidUtf8(slug)) return false;
    for (char c : slug) {
        auto byte = static_cast<unsigned char>(c);
        // Bytes of multi-byte UTF-8 sequences are all 0x80 or above, so they
        // can never form a separator or a dot.
        bool allowed =
            (byte >= 'a' && byte <= 'z') || (byte >= '0' && byte <= '9') || byte == '-' || byte >= 0x80;
        if (!allowed) return false;
    }
    return true;
}

namespace {

// `from` must not be empty, or the loop would never end. The search resumes after the inserted
// text, so a replacement is not itself searched.
void replaceAll(std::string& text, std::string_view from, std::string_view to) {
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}

constexpr std::string_view kExplorationArgs = "const explorationArgs =";
constexpr std::string_view kStoryElement = "<Story {...explorationArgs} />";

// The leading ";" keeps the "(" from being read as a call on an unfinished line before it. `args`
// exists only through the new Page signature, so the two replacements belong together; spread
// last, it wins over explorationArgs.
constexpr std::string_view kUpgradedReturn =
    ";(window as any).__MORVEX_LOCAL_COMPONENT__ = { argTypes: (Story as any).argTypes, parameters: (Story "
    "as any).parameters, args: { ...(Story as any).args, ...explorationArgs } };\n"
    "  const layout = (Story as any).parameters?.layout ?? 'padded';\n"
    "  const style: React.CSSProperties = layout === 'centered'\n"
    "    ? { minHeight: '100vh', width: '100%', display: 'flex', alignItems: 'center', justifyContent: "
    "'center', padding: 16, boxSizing: 'border-box' }\n"
    "    : { minHeight: '100vh', width: '100%', padding: layout === 'fullscreen' ? 0 : 16, boxSizing: "
    "'border-box' };\n"
    "  return <div style={style}><Story {...explorationArgs} {...args} /></div>";

} // namespace

std::string designPageEditableSource(const LiveDesignPageContent& page) {
    std::string source = page.source;
    if (page.effectiveKind() == LiveDesignPageContent::Kind::design) return source;
    // Both marks must be present, or the source is returned as it stands. The upgraded return no
    // longer holds the plain story element, so a wrapper whose only one was replaced is not
    // upgraded twice.
    if (source.find(kExplorationArgs) == std::string::npos || source.find(kStoryElement) == std::string::npos)
        return source;
    replaceAll(source, "} as any)",
               "} as any, (window as any).__STORYBOOK_PREVIEW__?.storyStore?.projectAnnotations)");
    // Both defaults are needed: Page may be called with no argument, or with one that lacks
    // `args`.
    replaceAll(source, "export function Page()",
               "export function Page({ args = {} }: { args?: Record<string, unknown> } = {})");
    replaceAll(source, "return " + std::string(kStoryElement), kUpgradedReturn);
    return source;
}

std::optional<std::string> designPageOriginStoryID(const LiveDesignPageContent& page) {
    if (page.originStoryID) return page.originStoryID;
    if (page.effectiveKind() == LiveDesignPageContent::Kind::design) return std::nullopt;
    // The first `story.id === "<id>"`, read by hand: a regular expression
    // over a whole page source could recurse once per character.
    const std::string& source = page.source;
    auto skipBlanks = [&](std::size_t at) {
        while (at < source.size() && std::isspace(static_cast<unsigned char>(source[at])))
            ++at;
        return at;
    };
    for (std::size_t at = source.find("story.id"); at != std::string::npos;
         at = source.find("story.id", at + 1)) {
        // 8 is the length of "story.id". `next` may equal the source's size, which compare()
        // accepts; any position beyond it would throw.
        std::size_t next = skipBlanks(at + 8);
        if (source.compare(next, 3, "===") != 0) continue;
        next = skipBlanks(next + 3);
        if (next >= source.size() || source[next] != '"') continue;
        std::size_t close = source.find('"', next + 1);
        // An unclosed or empty id does not end the search: a later comparison may still hold a
        // usable one.
        if (close == std::string::npos || close == next + 1) continue;
        return source.substr(next + 1, close - next - 1);
    }
    return std::nullopt;
}

} // namespace morvex
