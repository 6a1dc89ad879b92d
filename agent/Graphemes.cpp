/*
 * Cuts UTF-8 text into grapheme clusters with ICU's character break iterator, or into single
 * scalars when ICU cannot be set up. The pieces are views, so the caller must keep the text alive
 * and unchanged.
 */
#include "agent/Graphemes.h"

#include <memory>
#include <unicode/ubrk.h>
#include <unicode/utext.h>

namespace morvex {

std::vector<std::string_view> graphemeClusters(std::string_view text, std::size_t limit) {
    std::vector<std::string_view> clusters;
    if (text.empty() || limit == 0) return clusters;

    // One status serves all the calls: ICU functions do nothing once it holds a failure, so a
    // single check afterwards covers every step.
    UErrorCode status = U_ZERO_ERROR;
    // Declared before the iterator that reads from it, so it is closed after it.
    std::unique_ptr<UText, decltype(&utext_close)> utf8(
        utext_openUTF8(nullptr, text.data(), static_cast<int64_t>(text.size()), &status), utext_close);
    std::unique_ptr<UBreakIterator, decltype(&ubrk_close)> breaks(
        ubrk_open(UBRK_CHARACTER, "", nullptr, 0, &status), ubrk_close);
    if (U_SUCCESS(status)) ubrk_setUText(breaks.get(), utf8.get(), &status);
    if (U_FAILURE(status)) {
        // Without ICU's data every byte would do worse than one piece per scalar.
        for (std::size_t i = 0; i < text.size() && clusters.size() < limit;) {
            std::size_t next = i + 1;
            // Takes the continuation bytes along with their lead byte: C3 A9 ("é") becomes one
            // piece of two bytes.
            while (next < text.size() && (static_cast<unsigned char>(text[next]) & 0xC0) == 0x80)
                ++next;
            clusters.push_back(text.substr(i, next - i));
            i = next;
        }
        return clusters;
    }

    // For UTF-8 text the iterator's positions are byte offsets.
    int32_t start = ubrk_first(breaks.get());
    // Each boundary ends one cluster and starts the next. "e" followed by U+0301 (65 CC 81) has
    // boundaries 0 and 3, hence one view of three bytes.
    for (int32_t end = ubrk_next(breaks.get()); end != UBRK_DONE && clusters.size() < limit;
         start = end, end = ubrk_next(breaks.get()))
        clusters.push_back(
            text.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(end - start)));
    return clusters;
}

} // namespace morvex
