#include "document/ItemsTextLayout.h"

#include "platform/ParallelRanges.h"

#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace morvex {

namespace {

constexpr std::string_view kItemsOpening = "\n  \"items\" : [";
constexpr std::string_view kItemStart = "\n    {";
constexpr std::string_view kItemsClosing = "\n  ],\n  \"pages\" : [";
// Slices of the items' text searched for item starts at once.
constexpr std::size_t kSearchSlice = std::size_t{256} << 10;
constexpr std::size_t kSearchSlices = 4;

bool isJsonBlank(char c) {
    return c == ' ' || c == '\n' || c == '\r' || c == '\t';
}

// Item starts at or after `from` and before `to`, appended to `starts`.
void appendItemStarts(std::string_view text, std::size_t from, std::size_t to,
                      std::vector<std::size_t>& starts) {
    const std::size_t width = kItemStart.size();
    std::size_t at = from;
#if defined(__SSE2__)
    // Sixteen places at once: a start has its line break, four spaces and
    // brace at once, which a search for any one of them stops at far more
    // often (a brace search spent half a millisecond on a 5 MB document).
    const __m128i lineBreak = _mm_set1_epi8('\n'), space = _mm_set1_epi8(' '), brace = _mm_set1_epi8('{');
    for (; at + 16 + width <= text.size() && at < to; at += 16) {
        const char* p = text.data() + at;
        auto is = [&](int offset, __m128i c) {
            return _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + offset)), c);
        };
        __m128i all = _mm_and_si128(is(0, lineBreak), is(5, brace));
        for (int offset = 1; offset < 5; ++offset)
            all = _mm_and_si128(all, is(offset, space));
        auto mask = static_cast<unsigned>(_mm_movemask_epi8(all));
        while (mask) {
            const std::size_t start = at + static_cast<std::size_t>(__builtin_ctz(mask));
            if (start < to) starts.push_back(start);
            mask &= mask - 1;
        }
    }
#endif
    for (; at < to && at + width <= text.size(); ++at)
        if (text.compare(at, width, kItemStart) == 0) starts.push_back(at);
}

// Every item start in [begin, end), in order.
std::vector<std::size_t> itemStarts(std::string_view text, std::size_t begin, std::size_t end) {
    std::vector<std::vector<std::size_t>> found(kSearchSlices);
    runInRanges(end - begin, kSearchSlices, kSearchSlice,
                [&](std::size_t slice, std::size_t from, std::size_t to) {
                    appendItemStarts(text, begin + from, begin + to, found[slice]);
                });
    std::vector<std::size_t> starts;
    for (const auto& slice : found)
        starts.insert(starts.end(), slice.begin(), slice.end());
    return starts;
}

} // namespace

std::optional<ItemsTextLayout> findItemsTextLayout(std::string_view text, std::size_t minimumItems) {
    // A search for a line break stops at every line; one for the whole
    // opening skips through the text.
    const void* found = ::memmem(text.data(), text.size(), kItemsOpening.data(), kItemsOpening.size());
    if (!found) return std::nullopt;
    const auto firstItem =
        static_cast<std::size_t>(static_cast<const char*>(found) - text.data()) + kItemsOpening.size();
    if (text.substr(firstItem, kItemStart.size()) != kItemStart) return std::nullopt;
    // The items end where the pages begin, near the text's end.
    const auto closing = text.rfind(kItemsClosing);
    if (closing == std::string_view::npos || closing < firstItem) return std::nullopt;

    auto starts = itemStarts(text, firstItem, closing);
    if (starts.size() < std::max<std::size_t>(minimumItems, 1)) return std::nullopt;
    ItemsTextLayout layout;
    layout.prefixEnd = firstItem + 1;
    layout.suffixBegin = closing;
    layout.items.reserve(starts.size());
    for (std::size_t i = 0; i < starts.size(); ++i) {
        std::size_t end = closing;
        if (i + 1 < starts.size()) {
            end = starts[i + 1];
            while (end > starts[i] && isJsonBlank(text[end - 1]))
                --end;
            if (end == starts[i] || text[end - 1] != ',') return std::nullopt;
            --end;
        }
        layout.items.push_back(text.substr(starts[i], end - starts[i]));
    }
    return layout;
}

std::string textWithSentinelItem(std::string_view text, const ItemsTextLayout& layout,
                                 std::string_view sentinel, std::size_t spareBytes) {
    const auto prefix = text.substr(0, layout.prefixEnd);
    const auto suffix = text.substr(layout.suffixBegin);
    std::string joined;
    joined.reserve(prefix.size() + sentinel.size() + 2 + suffix.size() + spareBytes);
    joined.append(prefix).append("\"").append(sentinel).append("\"").append(suffix);
    return joined;
}

} // namespace morvex
