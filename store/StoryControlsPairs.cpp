/*
 * Converts between "key: value" text and a StringMap. Parsing first folds the listed line breaks,
 * ";" and "," into line feeds, so that a single loop over lines can trim, split and collect the
 * pairs. Merging builds on that parser and carries over the values with the typed prefix, the same
 * ones that formatting leaves out. Nothing is kept between calls.
 */
#include "store/StoryControlsPairs.h"

#include "storybook/StoryControlValue.h"

#include <array>

namespace morvex {

namespace {

// The line breaks a text field may hold besides the line feed, in UTF-8.
constexpr std::array<std::string_view, 7> kPairBreaks = {"\r\n",     "\r",           "\v",          "\f",
                                                         "\xC2\x85", "\xE2\x80\xA8", "\xE2\x80\xA9"};

// `from` must not be empty: the search resumes just past each match, and an empty match would
// never move it on.
std::string pairsReplacingAll(const std::string& text, std::string_view from, std::string_view to) {
    // Built afresh rather than replaced in place: one pass, and no overlapping copies.
    std::string result;
    result.reserve(text.size());
    std::size_t start = 0;
    for (auto at = text.find(from); at != std::string::npos; at = text.find(from, start)) {
        result.append(text, start, at - start);
        result.append(to);
        start = at + from.size();
    }
    result.append(text, start);
    return result;
}

// Trims ASCII blanks and the Unicode blanks a pasted text commonly carries
// (no-break space, the ideographic space).
std::string_view pairsTrimmed(std::string_view text) {
    // Gives the byte length of the blank at that end, so a multi-byte blank goes as a whole; 0
    // ends the loops below.
    auto blankAt = [](std::string_view t, bool front) -> std::size_t {
        for (std::string_view blank : {" ", "\t", "\n", "\xC2\xA0", "\xE3\x80\x80"})
            if (front ? t.starts_with(blank) : t.ends_with(blank)) return blank.size();
        return 0;
    };
    while (auto n = blankAt(text, true))
        text.remove_prefix(n);
    while (auto n = blankAt(text, false))
        text.remove_suffix(n);
    return text;
}

} // namespace

StringMap StoryControlsPairs::parse(std::string_view input) {
    std::string text(input);
    for (auto breakText : kPairBreaks)
        text = pairsReplacingAll(std::move(text), breakText, "\n");
    text = pairsReplacingAll(std::move(text), ";", "\n");
    // A value therefore ends at a comma: "a: 1, 2" gives a = "1", and the rest has no colon and is
    // skipped.
    text = pairsReplacingAll(std::move(text), ",", "\n");
    StringMap pairs;
    std::string_view rest = text;
    while (!rest.empty()) {
        auto end = rest.find('\n');
        std::string_view line = pairsTrimmed(rest.substr(0, end));
        rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end + 1);
        // Leading colons are dropped, so ":a: 1" gives the key "a"; an empty line or one of colons
        // alone is skipped.
        auto start = line.find_first_not_of(':');
        if (start == std::string_view::npos) continue;
        line.remove_prefix(start);
        // The first remaining colon splits the line, so "time: 10:30" keeps "10:30" as its value.
        auto colon = line.find(':');
        if (colon == std::string_view::npos) continue;
        auto key = pairsTrimmed(line.substr(0, colon));
        auto value = pairsTrimmed(line.substr(colon + 1));
        if (key.empty() || value.empty()) continue;
        pairs[std::string(key)] = std::string(value);
    }
    return pairs;
}

std::string StoryControlsPairs::format(const StringMap& values) {
    std::string text;
    // StringMap orders keys by bytes, which for UTF-8 is code point order.
    for (const auto& [key, value] : values) {
        if (value.starts_with(StoryControlValue::kTypedPrefix)) continue;
        if (!text.empty()) text += '\n';
        text += key + ": " + value;
    }
    return text;
}

StringMap StoryControlsPairs::mergingManual(std::string_view text, const StringMap& current) {
    StringMap merged;
    for (const auto& [key, value] : current)
        if (value.starts_with(StoryControlValue::kTypedPrefix)) merged.emplace(key, value);
    // A pair in the text wins over a typed value of the same key. With `a` typed and `b` plain,
    // the text "c: 3" leaves `a` and `c`.
    for (auto& [key, value] : parse(text))
        merged[key] = std::move(value);
    return merged;
}

} // namespace morvex
