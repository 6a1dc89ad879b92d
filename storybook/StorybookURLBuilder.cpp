/*
 * Builds two addresses for a story, the manager page and the preview frame, from a base URL and a
 * story id, with two string maps added for the frame. Both trim slashes from the base and give up
 * when it holds a character no URL can carry. They differ on the id: managerURL checks it and
 * leaves it unchanged, while iframeURL percent-encodes it. Args and globals are escaped in two
 * layers, first as pair text and then as a query value, so a reader has to undo the percent
 * escapes first.
 */
#include "storybook/StorybookURLBuilder.h"

#include "storybook/StoryControlValue.h"

namespace morvex {
namespace {

bool isUnreserved(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '.' || c == '_' || c == '~';
}

// What a URL may hold outside its percent escapes.
bool isURLCharacter(unsigned char c) {
    // The percent sign is in the set so that a base already holding escapes such as "%20" passes.
    static constexpr std::string_view kReserved = ":/?#[]@!$&'()*+,;=%";
    return isUnreserved(c) || kReserved.find(static_cast<char>(c)) != std::string_view::npos;
}

// A query item's name or value: the query's own delimiters "&", "=" and "#"
// are escaped with everything a query cannot hold; ";", ":" and "+" stay,
// because Storybook reads its pair text from them.
std::string encodeQueryComponent(std::string_view text) {
    static constexpr std::string_view kAllowed = "!$'()*+,;:@/?";
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (char ch : text) {
        // A plain char may be signed; a byte from 0x80 up would then shift to a negative index
        // into kHex.
        auto c = static_cast<unsigned char>(ch);
        if (isUnreserved(c) || kAllowed.find(ch) != std::string_view::npos) {
            out += ch;
        } else {
            // Works byte by byte, so a space (0x20) becomes "%20" and "é" (0xC3 0xA9) becomes
            // "%C3%A9".
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 0xF];
        }
    }
    return out;
}

std::string_view trimSlashes(std::string_view text) {
    while (!text.empty() && text.front() == '/')
        text.remove_prefix(1);
    while (!text.empty() && text.back() == '/')
        text.remove_suffix(1);
    return text;
}

// "a b:c" becomes "a+b\:c" here, and encodeQueryComponent then turns the backslash into "%5C" but
// keeps "+" and ":".
std::string escapePairText(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char ch : text) {
        switch (ch) {
        case '\\':
            out += "\\\\";
            break;
        case ';':
            out += "\\;";
            break;
        case ':':
            out += "\\:";
            break;
        case ' ':
            out += '+';
            break;
        default:
            out += ch;
        }
    }
    return out;
}

} // namespace

std::optional<std::string> StorybookURLBuilder::managerURL(std::string_view baseURL,
                                                           std::string_view storyID) {
    std::string url(trimSlashes(baseURL));
    url += "/?path=/story/";
    url += storyID;
    for (char ch : url)
        if (!isURLCharacter(static_cast<unsigned char>(ch))) return std::nullopt;
    return url;
}

std::optional<std::string> StorybookURLBuilder::iframeURL(std::string_view baseURL, std::string_view storyID,
                                                          const StringMap& args, const StringMap& globals) {
    std::string_view base = trimSlashes(baseURL);
    // Only the base needs this test: the id and the pair texts go through encodeQueryComponent,
    // which emits nothing but URL characters.
    for (char ch : base)
        if (!isURLCharacter(static_cast<unsigned char>(ch))) return std::nullopt;
    std::string url(base);
    url += "/iframe.html?id=";
    url += encodeQueryComponent(storyID);
    url += "&viewMode=story";
    if (std::string pairs = encodePairs(args); !pairs.empty()) url += "&args=" + encodeQueryComponent(pairs);
    if (std::string pairs = encodePairs(globals); !pairs.empty())
        url += "&globals=" + encodeQueryComponent(pairs);
    return url;
}

std::string StorybookURLBuilder::encodePairs(const StringMap& pairs) {
    std::string out;
    for (const auto& [key, value] : pairs) {
        // Skipping before the separator is written keeps a left-out value from leaving a stray ";"
        // behind.
        if (value.starts_with(StoryControlValue::kTypedPrefix)) continue;
        if (!out.empty()) out += ';';
        out += escapePairText(key);
        out += ':';
        out += escapePairText(value);
    }
    return out;
}

} // namespace morvex
