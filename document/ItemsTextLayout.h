#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace morvex {

// Where a document text, laid out as this application writes it, holds its
// items: what comes before them, each item's own text, and what comes after.
// Only a guess from the layout: nothing here says the pieces are JSON, or
// that the items array is the document's own. A reader that splits on it
// proves both before it trusts the pieces (see `textWithSentinelItem`).
struct ItemsTextLayout {
    // The text before the first item, up to and including a line break.
    std::size_t prefixEnd = 0;
    // Where the text after the last item begins, at a line break.
    std::size_t suffixBegin = 0;
    // Each item's text, without the comma that follows it.
    std::vector<std::string_view> items;
};

// The layout of `text`'s items, found on several processors at once; none
// when the text is not laid out that way or holds fewer than `minimumItems`.
std::optional<ItemsTextLayout> findItemsTextLayout(std::string_view text, std::size_t minimumItems);

// `text` with its items replaced by the one string `sentinel`. When this text
// is valid JSON whose "items" is exactly [sentinel], and each run of
// consecutive items, wrapped in brackets, is a JSON array of as many values,
// then `text` is valid JSON and its "items" are those values, in order: a
// line break never falls inside a JSON string, so each run starts between
// tokens, and a random sentinel cannot stand in the text anywhere else.
std::string textWithSentinelItem(std::string_view text, const ItemsTextLayout& layout,
                                 std::string_view sentinel, std::size_t spareBytes);

} // namespace morvex
