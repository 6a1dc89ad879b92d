/*
 * Weighs HTML markup and finds the addresses in it by scanning bytes, without building a document
 * tree. Small matchers look at one position and answer the byte just past a match, or npos;
 * measure() drives those for fonts, images and styles over the text, one pass each, and the
 * constructor combines the sums. The address functions share one scan: assetReferenceSpans()
 * yields spans, referencedAssetURLs() reduces them to distinct texts, and
 * replaceAssetReferenceSpans() rewrites markup from them. Spans are byte offsets, so they fit only
 * the text they were taken from.
 */
#include "document/FrameDiagnostics.h"

#include <algorithm>
#include <cstdio>
#include <set>

namespace morvex {

namespace {

// The markup may be a megabyte; plain scans keep every pattern linear where
// a backtracking matcher would recurse per character.

constexpr auto npos = std::string_view::npos;

// Folds ASCII letters alone, whatever the process locale, so the bytes of UTF-8 text pass
// unchanged.
char lower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// `pattern` in lower case; "." in it stands for any character.
bool matchesAt(std::string_view text, std::size_t at, std::string_view pattern, bool dotIsWildcard = false) {
    // The first test keeps the unsigned subtraction from wrapping when `at` lies past the end.
    if (at > text.size() || text.size() - at < pattern.size()) return false;
    for (std::size_t k = 0; k < pattern.size(); ++k) {
        if (dotIsWildcard && pattern[k] == '.') continue;
        if (lower(text[at + k]) != pattern[k]) return false;
    }
    return true;
}

bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

// Bytes of non-ASCII text count as letters, as they do in words.
bool isMarkupWordCharacter(char c) {
    auto u = static_cast<unsigned char>(c);
    return u >= 0x80 || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           c == '_';
}

// Where an address or data URL ends inside markup.
bool endsValue(char c) {
    return isSpace(c) || c == '"' || c == '\'' || c == ')';
}

// Answers text.size() when blanks run to the end, so callers test the bound before they read a
// character.
std::size_t skipSpace(std::string_view text, std::size_t at) {
    while (at < text.size() && isSpace(text[at]))
        ++at;
    return at;
}

// Past "url(" with blanks and an optional quote, or past src or href with
// "=" and a quote; npos when neither starts here.
std::size_t afterReferencePrefix(std::string_view html, std::size_t at) {
    // In url() the quote is optional: `url( "` read from 0 answers 6, the first byte of the
    // address.
    if (matchesAt(html, at, "url(")) {
        auto next = skipSpace(html, at + 4);
        if (next < html.size() && (html[next] == '"' || html[next] == '\'')) ++next;
        return next;
    }
    std::size_t next = npos;
    // The character before is not looked at, so the tail of a longer name such as data-src starts
    // a reference too. `src = "` read from 0 answers 7.
    if (matchesAt(html, at, "src"))
        next = at + 3;
    else if (matchesAt(html, at, "href"))
        next = at + 4;
    if (next == npos) return npos;
    next = skipSpace(html, next);
    if (next >= html.size() || html[next] != '=') return npos;
    next = skipSpace(html, next + 1);
    if (next >= html.size() || (html[next] != '"' && html[next] != '\'')) return npos;
    return next + 1;
}

// The address must begin exactly at `at`. The blank, quote, bracket or angle sign that ends it
// stays outside the span, so a replacement leaves the markup around it intact.
std::size_t referenceEnd(std::string_view html, std::size_t at) {
    for (auto scheme : {"http://", "https://", "morvex-asset://"}) {
        if (!matchesAt(html, at, scheme)) continue;
        auto end = at + std::string_view(scheme).size();
        while (end < html.size() && !endsValue(html[end]) && html[end] != '<' && html[end] != '>')
            ++end;
        return end;
    }
    return npos;
}

// The end of a data URL of a font starting here, else npos.
std::size_t fontDataEnd(std::string_view html, std::size_t at) {
    if (!matchesAt(html, at, "data:")) return npos;
    auto next = at + 5;
    if (matchesAt(html, next, "font/")) {
        next += 5;
    } else if (matchesAt(html, next, "application/")) {
        next += 12;
        std::size_t kind = npos;
        // The first name that fits is enough: what follows it in the type, such as "-woff" after
        // "x-font", is passed over by the scan to the end of the value. An application type that
        // starts with none of these is not a font here.
        for (auto name : {"x-font", "font", "vnd.ms-fontobject", "octet-stream"}) {
            if (matchesAt(html, next, name, true)) {
                kind = std::string_view(name).size();
                break;
            }
        }
        if (kind == npos) return npos;
        next += kind;
    } else {
        return npos;
    }
    while (next < html.size() && !endsValue(html[next]))
        ++next;
    return next;
}

// Takes any image subtype, since the scan runs over type, parameters and payload alike; the length
// counts from "data:" on.
std::size_t imageDataEnd(std::string_view html, std::size_t at) {
    if (!matchesAt(html, at, "data:image/")) return npos;
    auto next = at + 11;
    while (next < html.size() && !endsValue(html[next]))
        ++next;
    return next;
}

// The end of a style block ("<style ...>...</style>") or a quoted style
// attribute starting here, else npos.
std::size_t styleEnd(std::string_view html, std::size_t at) {
    // The character after the name must not continue a word, so "<styles" opens no block. The
    // bound is tested before that character is read.
    if (matchesAt(html, at, "<style") && at + 6 < html.size() && !isMarkupWordCharacter(html[at + 6])) {
        auto tagEnd = html.find('>', at + 6);
        if (tagEnd == npos) return npos;
        for (auto close = html.find("</", tagEnd); close != npos; close = html.find("</", close + 1))
            if (matchesAt(html, close, "</style>")) return close + 8;
        return npos;
    }
    // A word character in front rules the name out, as in "mystyle". `style="a:b"` measures 11
    // bytes: the name, the equals sign, both quotes and the value.
    if (!matchesAt(html, at, "style") || (at > 0 && isMarkupWordCharacter(html[at - 1]))) return npos;
    auto next = skipSpace(html, at + 5);
    if (next >= html.size() || html[next] != '=') return npos;
    next = skipSpace(html, next + 1);
    if (next >= html.size() || (html[next] != '"' && html[next] != '\'')) return npos;
    // Only the kind of quote that opened the value closes it, so the other kind may stand inside.
    auto close = html.find(html[next], next + 1);
    return close == npos ? npos : close + 1;
}

// The summed length of the non-overlapping matches, leftmost first.
std::uint64_t measure(std::string_view html, std::size_t (*matchEnd)(std::string_view, std::size_t)) {
    std::uint64_t total = 0;
    for (std::size_t at = 0; at < html.size();) {
        auto end = matchEnd(html, at);
        if (end == npos) {
            ++at;
            continue;
        }
        total += end - at;
        // Resuming at the end keeps matches from overlapping, so a style attribute written inside
        // a style block is not counted twice. A match from 10 to 34 adds 24 and the scan goes on
        // at 34; at + 1 guarantees progress even for an empty match.
        at = std::max(end, at + 1);
    }
    return total;
}

// The C library groups digits by the process's numeric locale, which a
// desktop application takes from the person's settings.
std::string wholeNumber(std::uint64_t value, bool groupDigits) {
    // The largest value has 20 digits and, in groups of three, 6 separators. With separators of
    // three UTF-8 bytes that makes 38 bytes, and the terminating zero still fits.
    char text[40];
    std::snprintf(text, sizeof text, groupDigits ? "%'llu" : "%llu", static_cast<unsigned long long>(value));
    return text;
}

} // namespace

std::vector<AssetReferenceSpan> assetReferenceSpans(std::string_view html) {
    std::vector<AssetReferenceSpan> spans;
    for (std::size_t at = 0; at < html.size();) {
        auto start = afterReferencePrefix(html, at);
        auto end = start == npos ? npos : referenceEnd(html, start);
        if (end == npos) {
            ++at;
            continue;
        }
        spans.push_back({start, end - start});
        // Spans therefore come out ascending and apart from each other, which
        // replaceAssetReferenceSpans() relies on.
        at = end;
    }
    return spans;
}

std::vector<std::string> referencedAssetURLs(std::string_view html) {
    // The set drops repeats and sorts by bytes; addresses that differ only in case stay separate
    // entries.
    std::set<std::string> found;
    for (auto span : assetReferenceSpans(html))
        found.emplace(html.substr(span.offset, span.length));
    return {found.begin(), found.end()};
}

FrameDiagnostics::FrameDiagnostics(std::string_view html) : bytes(html.size()) {
    embeddedFontBytes = measure(html, fontDataEnd);
    embeddedImageBytes = measure(html, imageDataEnd);
    auto styles = measure(html, styleEnd);
    // Fonts are measured over the whole markup, also outside styles, so they can outweigh the
    // styles; the test keeps the unsigned difference from wrapping. Styles of 1200 and fonts of
    // 1000 leave 200, fonts of 1500 leave 0. Images inside styles are not taken off and count in
    // both sums.
    styleBytes = styles > embeddedFontBytes ? styles - embeddedFontBytes : 0;
    linkedAssets = referencedAssetURLs(html).size();
}

std::string FrameDiagnostics::summary(bool groupDigits) const {
    constexpr std::string_view kSeparator = " \u00B7 ";
    std::string text = wholeNumber(bytes, groupDigits) + " bytes";
    text += std::string(kSeparator) + "styles " + wholeNumber(styleBytes, groupDigits);
    text += std::string(kSeparator) + "fonts " + wholeNumber(embeddedFontBytes, groupDigits);
    text += std::string(kSeparator) + "images " + wholeNumber(embeddedImageBytes, groupDigits);
    text += std::string(kSeparator) + std::to_string(linkedAssets) + " linked assets";
    return text;
}

nlohmann::json FrameDiagnostics::payload() const {
    // "large" needs more than the limit: 500,000 bytes are not large, 500,001 are.
    return {{"bytes", bytes},
            {"styleBytes", styleBytes},
            {"embeddedFontBytes", embeddedFontBytes},
            {"embeddedImageBytes", embeddedImageBytes},
            {"linkedAssets", linkedAssets},
            {"large", bytes > kLargeBytes}};
}

// Spans must be ascending, free of overlap and inside `html`. `copied` marks how far the source
// has been used up. With "abcdef", a span of 2 at 1 replaced by "X" and a span of 1 at 4 answered
// null, the result is "aXdef".
std::string
replaceAssetReferenceSpans(std::string_view html, const std::vector<AssetReferenceSpan>& spans,
                           const std::function<const std::string*(std::string_view)>& replacement) {
    std::string result;
    result.reserve(html.size());
    std::size_t copied = 0;
    for (auto span : spans) {
        const std::string* replaced = replacement(html.substr(span.offset, span.length));
        // `copied` stays put here, so the skipped text goes out with the next piece or the tail.
        if (!replaced) continue;
        result.append(html.substr(copied, span.offset - copied));
        result += *replaced;
        copied = span.offset + span.length;
    }
    result.append(html.substr(copied));
    return result;
}

} // namespace morvex
