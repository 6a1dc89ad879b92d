/*
 * Compares, orders and searches text through GLib's Unicode functions. Equality and plain order go
 * through the composed form, while sort keys and substring tests fold case first. Pure ASCII takes
 * shortcuts where composing would change nothing, and text GLib cannot process falls back to its
 * own bytes instead of failing.
 */
#include "storybook/TextOrder.h"

#include <algorithm>
#include <glib.h>
#include <memory>

namespace morvex {

namespace {

bool isASCII(std::string_view text) {
    return std::ranges::all_of(text, [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// GLib allocates these strings, so they must go back through g_free and not delete.
struct GFreeDeleter {
    void operator()(gchar* text) const { g_free(text); }
};
using GText = std::unique_ptr<gchar, GFreeDeleter>;

} // namespace

std::string composedText(std::string_view text) {
    if (isASCII(text)) return std::string(text);
    GText composed(
        g_utf8_normalize(text.data(), static_cast<gssize>(text.size()), G_NORMALIZE_DEFAULT_COMPOSE));
    return composed ? std::string(composed.get()) : std::string(text);
}

bool textEqual(std::string_view a, std::string_view b) {
    if (a == b) return true;
    // ASCII is its own composed form, so two ASCII texts with different bytes cannot be
    // equivalent.
    if (isASCII(a) && isASCII(b)) return false;
    return composedText(a) == composedText(b);
}

bool plainLess(std::string_view a, std::string_view b) {
    // UTF-8 byte order is code point order.
    if (isASCII(a) && isASCII(b)) return a < b;
    return composedText(a) < composedText(b);
}

std::string caseInsensitiveSortKey(std::string_view text) {
    // g_utf8_casefold expects valid UTF-8, so the check has to come first.
    if (!g_utf8_validate_len(text.data(), text.size(), nullptr)) return std::string(text);
    GText folded(g_utf8_casefold(text.data(), static_cast<gssize>(text.size())));
    if (!folded) return std::string(text);
    GText key(g_utf8_collate_key(folded.get(), -1));
    return key ? std::string(key.get()) : std::string(folded.get());
}

std::string foldedText(std::string_view text) {
    if (isASCII(text)) {
        std::string lowered(text);
        for (char& c : lowered)
            c = g_ascii_tolower(c);
        return lowered;
    }
    if (!g_utf8_validate_len(text.data(), text.size(), nullptr)) return std::string(text);
    GText folded(g_utf8_casefold(text.data(), static_cast<gssize>(text.size())));
    if (!folded) return std::string(text);
    // Composition comes after folding, because folded text need not be in composed form.
    GText composed(g_utf8_normalize(folded.get(), -1, G_NORMALIZE_DEFAULT_COMPOSE));
    return composed ? std::string(composed.get()) : std::string(folded.get());
}

// Only the haystack is folded here: an unfolded needle such as "But" is not found in "Button",
// which is searched as "button". An empty needle is found in any text.
bool containsFolded(std::string_view haystack, std::string_view foldedNeedle) {
    return foldedText(haystack).find(foldedNeedle) != std::string::npos;
}

} // namespace morvex
