/*
 * Maps CSS font-family values to picker entries and builds the picker's list; nothing is kept
 * between calls. selectedID and options must spell ids the same way, or the current choice would
 * match no entry: the system id, a catalogue font's cssFamily(), or an installed name in double
 * quotes. options keeps the installed names in the order it receives them, so hiding and sorting
 * them is left to sortedInstalled beforehand.
 */
#include "inspector/values/FontFamilies.h"

#include <algorithm>
#include <glib.h>
#include <memory>

namespace morvex {

namespace {

std::string asciiLowercased(std::string_view text) {
    std::string lower(text);
    for (char& character : lower)
        character = static_cast<char>(std::tolower(static_cast<unsigned char>(character)));
    return lower;
}

// Folded first: the collation of the C locale would order by case.
std::string fileNameSortKey(const std::string& name) {
    std::unique_ptr<gchar, decltype(&g_free)> folded(g_utf8_casefold(name.c_str(), -1), &g_free);
    std::unique_ptr<gchar, decltype(&g_free)> key(
        g_utf8_collate_key_for_filename(folded ? folded.get() : name.c_str(), -1), &g_free);
    // The key is copied into a string before both GLib buffers are released on return.
    return key ? std::string(key.get()) : name;
}

} // namespace

namespace FontFamilies {

std::vector<std::string> sortedInstalled(std::vector<std::string> families) {
    std::erase_if(families, [](const std::string& family) { return family.starts_with('.'); });
    std::vector<std::pair<std::string, std::string>> keyed;
    keyed.reserve(families.size());
    // The move is only a cast here, so the key is computed from the intact name before the pair
    // takes the string over. Each key is built once instead of at every comparison.
    for (std::string& family : families)
        keyed.emplace_back(fileNameSortKey(family), std::move(family));
    std::stable_sort(keyed.begin(), keyed.end(),
                     [](const auto& left, const auto& right) { return left.first < right.first; });
    std::vector<std::string> sorted;
    sorted.reserve(keyed.size());
    for (auto& [key, family] : keyed)
        sorted.push_back(std::move(family));
    return sorted;
}

std::string currentFamily(std::string_view value) {
    std::string_view family = value;
    // Leading commas are skipped, so ", Inter, serif" gives "Inter". A value that is empty or all
    // commas comes back unchanged.
    std::size_t start = value.find_first_not_of(',');
    if (start != std::string_view::npos) {
        std::size_t end = value.find(',', start);
        family = value.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
        auto isQuoteOrSpace = [](char character) {
            return character == ' ' || character == '"' || character == '\'';
        };
        while (!family.empty() && isQuoteOrSpace(family.front()))
            family.remove_prefix(1);
        while (!family.empty() && isQuoteOrSpace(family.back()))
            family.remove_suffix(1);
    }
    // Compared after the quotes are gone and with case respected. selectedID relies on getting
    // exactly kSystemTitle back for these names.
    if (family == "-apple-system" || family == "BlinkMacSystemFont" || family == kSystemID)
        return std::string(kSystemTitle);
    return std::string(family);
}

std::string selectedID(std::string_view value, const std::vector<BundledFont>& catalog) {
    std::string family = currentFamily(value);
    if (family == kSystemTitle) return std::string(kSystemID);
    // The lookup gets the whole value, not the stripped family. What the catalogue does not know
    // gets the quoted form that options gives installed families.
    if (auto font = fonts::findBundledFont(catalog, value)) return font->cssFamily();
    return "\"" + family + "\"";
}

std::vector<InspectorOption> options(const std::vector<std::string>& installed,
                                     const std::vector<BundledFont>& catalog) {
    std::vector<InspectorOption> list{{std::string(kSystemID), std::string(kSystemTitle)}};
    std::vector<std::string> catalogFamilies;
    for (const BundledFont& font : catalog) {
        list.push_back({font.cssFamily(), font.family + " · " + font.category});
        catalogFamilies.push_back(asciiLowercased(font.family));
    }
    for (const std::string& family : installed) {
        // ASCII case is ignored, so an installed "inter" is left out when the catalogue has
        // "Inter".
        if (std::ranges::find(catalogFamilies, asciiLowercased(family)) != catalogFamilies.end()) continue;
        list.push_back({"\"" + family + "\"", family + " · Installed"});
    }
    return list;
}

} // namespace FontFamilies

} // namespace morvex
