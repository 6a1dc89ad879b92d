/*
 * Finds list options by title and moves the highlight through the ones found. Title and query are
 * turned into the same kind of key, and a match is a plain byte search of one key in the other.
 * The highlight is tracked by option id, not by row, so it stays on its option while the filtered
 * list changes around it.
 */
#include "inspector/values/MenuSearch.h"

#include <algorithm>
#include <glib.h>
#include <memory>

namespace morvex::MenuSearch {

namespace {

// Composed, then case-folded and composed again: folding may decompose.
std::string searchKey(std::string_view text) {
    // GLib allocates these strings, so they must be released with g_free, on the early return too.
    auto free = [](gchar* pointer) { g_free(pointer); };
    std::unique_ptr<gchar, decltype(free)> composed(
        g_utf8_normalize(text.data(), static_cast<gssize>(text.size()), G_NORMALIZE_NFC), free);
    if (!composed) return std::string(text); // not UTF-8: compared byte for byte
    std::unique_ptr<gchar, decltype(free)> folded(g_utf8_casefold(composed.get(), -1), free);
    std::unique_ptr<gchar, decltype(free)> key(g_utf8_normalize(folded.get(), -1, G_NORMALIZE_NFC), free);
    return key ? std::string(key.get()) : std::string(folded.get());
}

} // namespace

bool matches(std::string_view title, std::string_view query) {
    if (query.empty()) return true;
    return searchKey(title).find(searchKey(query)) != std::string::npos;
}

std::vector<InspectorOption> filter(const std::vector<InspectorOption>& options, std::string_view query) {
    if (query.empty()) return options;
    // The query's key is made once, outside the loop, instead of once per option as calling
    // matches would do.
    std::string queryKey = searchKey(query);
    std::vector<InspectorOption> kept;
    for (const InspectorOption& option : options)
        if (searchKey(option.title).find(queryKey) != std::string::npos) kept.push_back(option);
    return kept;
}

std::optional<std::string> move(const std::vector<InspectorOption>& filtered,
                                const std::optional<std::string>& highlighted, int delta) {
    // Must come first: with no rows the upper bound of the clamp would be -1, below its lower
    // bound.
    if (filtered.empty()) return highlighted;
    auto count = static_cast<long>(filtered.size());
    // Starts just outside the list, so one step lands on an end: -1 + 1 is row 0, and with 5 rows
    // 5 - 1 is row 4.
    long current = delta > 0 ? -1 : count;
    if (highlighted) {
        auto found = std::find_if(filtered.begin(), filtered.end(),
                                  [&](const InspectorOption& option) { return option.id == *highlighted; });
        if (found != filtered.end()) current = found - filtered.begin();
    }
    long next = std::clamp(current + delta, 0L, count - 1);
    return filtered[static_cast<std::size_t>(next)].id;
}

} // namespace morvex::MenuSearch
