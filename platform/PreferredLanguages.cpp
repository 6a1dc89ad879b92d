/*
 * Turns locale settings into an ordered list of language tags without duplicates. The LANGUAGE
 * entries come first, then the one locale that decides messages; each is normalised on its own,
 * and unusable names are dropped. The list is never empty, as the fallback tag fills it when
 * nothing else does.
 */
#include "platform/PreferredLanguages.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <optional>
#include <string_view>

namespace morvex {
namespace {

constexpr const char* kFallbackTag = "en-US";

bool allOf(std::string_view text, int (*test)(int)) {
    // The character functions are undefined for negative values, hence the unsigned char.
    return std::ranges::all_of(text, [test](unsigned char c) { return test(c) != 0; });
}

std::string withCase(std::string_view text, int (*convert)(int)) {
    std::string out;
    for (unsigned char c : text)
        out += static_cast<char>(convert(c));
    return out;
}

// Empty parts are kept, so there is at least one part even for empty text, and callers may take
// front() unchecked.
std::vector<std::string_view> split(std::string_view text, std::string_view separators) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    while (true) {
        std::size_t end = text.find_first_of(separators, start);
        parts.push_back(text.substr(start, end == std::string_view::npos ? end : end - start));
        if (end == std::string_view::npos) return parts;
        start = end + 1;
    }
}

// A locale name is language[_territory][.codeset][@modifier]; the codeset
// and modifier say nothing a language tag can carry.
std::optional<std::string> tagOfLocaleName(std::string_view name) {
    name = name.substr(0, name.find_first_of(".@"));
    if (name == "C" || name == "POSIX") return kFallbackTag;
    auto subtags = split(name, "_-");
    std::string_view language = subtags.front();
    // This also drops the empty names that an unset LANGUAGE or a doubled ":" produces.
    if (language.size() < 2 || language.size() > 3 || !allOf(language, isalpha)) return std::nullopt;
    std::string tag = withCase(language, tolower);
    std::size_t next = 1;
    // Four letters are a script: "zh_hant_tw" becomes "zh-Hant-TW".
    if (next < subtags.size() && subtags[next].size() == 4 && allOf(subtags[next], isalpha)) {
        std::string script = withCase(subtags[next], tolower);
        script[0] = static_cast<char>(toupper(static_cast<unsigned char>(script[0])));
        tag += "-" + script;
        ++next;
    }
    if (next < subtags.size()) {
        std::string_view region = subtags[next];
        bool letters = region.size() == 2 && allOf(region, isalpha);
        // Three digits are a region too, as in "es_419".
        bool digits = region.size() == 3 && allOf(region, isdigit);
        if (!letters && !digits) return std::nullopt;
        tag += "-" + withCase(region, toupper);
        ++next;
    }
    // Leftover subtags reject the whole name instead of being cut off.
    if (next != subtags.size()) return std::nullopt;
    return tag;
}

std::string variable(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

} // namespace

LocaleVariables LocaleVariables::fromEnvironment() {
    return {variable("LANGUAGE"), variable("LC_ALL"), variable("LC_MESSAGES"), variable("LANG")};
}

std::vector<std::string> preferredLanguageTags(const LocaleVariables& variables) {
    // The views point into `variables`, which outlives them here.
    std::vector<std::string_view> names = split(variables.language, ":");
    // The first of these that is set decides the locale of messages.
    for (const std::string* value : {&variables.lcAll, &variables.lcMessages, &variables.lang}) {
        // Empty counts as unset. The first value set ends the search even if it yields no tag.
        if (value->empty()) continue;
        names.push_back(*value);
        break;
    }
    std::vector<std::string> tags;
    for (std::string_view name : names) {
        auto tag = tagOfLocaleName(name);
        // Compared after normalising, so "de_DE" and "de_DE.UTF-8" give one "de-DE" at the earlier
        // position.
        if (tag && std::ranges::find(tags, *tag) == tags.end()) tags.push_back(std::move(*tag));
    }
    if (tags.empty()) tags.push_back(kFallbackTag);
    return tags;
}

} // namespace morvex
