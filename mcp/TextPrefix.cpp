/*
 * Cuts UTF-8 text after a number of visible characters. characterPrefix walks the code points and
 * decides for each, from the one before it and from any open flag pair, whether it starts a new
 * character; quotedExcerpt adds an ellipsis when something was left out.
 */
#include "mcp/TextPrefix.h"

#include <glib.h>

namespace morvex {

namespace {

constexpr gunichar kZeroWidthJoiner = 0x200D;

bool isRegionalIndicator(gunichar c) {
    return c >= 0x1F1E6 && c <= 0x1F1FF;
}

// Code points that never begin a character of their own.
bool extendsCharacter(gunichar c) {
    return g_unichar_ismark(c) || c == kZeroWidthJoiner || (c >= 0xFE00 && c <= 0xFE0F) ||
           (c >= 0x1F3FB && c <= 0x1F3FF) || (c >= 0xE0020 && c <= 0xE007F) || (c >= 0xE0100 && c <= 0xE01EF);
}

} // namespace

std::string characterPrefix(std::string_view text, std::size_t count) {
    std::size_t characters = 0;
    gunichar previous = 0;
    bool pairOpen = false;
    std::size_t position = 0;
    while (position < text.size()) {
        const char* start = text.data() + position;
        gunichar c = g_utf8_get_char_validated(start, static_cast<gssize>(text.size() - position));
        // Not UTF-8: cut at the bytes that are.
        if (c == static_cast<gunichar>(-1) || c == static_cast<gunichar>(-2)) break;
        bool startsCharacter = true;
        if (extendsCharacter(c) || previous == kZeroWidthJoiner)
            startsCharacter = false;
        else if (previous == '\r' && c == '\n')
            startsCharacter = false;
        else if (isRegionalIndicator(c) && pairOpen)
            startsCharacter = false;
        if (startsCharacter) {
            // Stopping only where a new character begins keeps the marks and joined parts that
            // follow the last counted one.
            if (characters == count) break;
            ++characters;
        }
        // Four indicators in a row give open, closed, open, closed, and so count as two flags.
        pairOpen = isRegionalIndicator(c) && !(pairOpen && !startsCharacter);
        previous = c;
        position = static_cast<std::size_t>(g_utf8_next_char(start) - text.data());
    }
    return std::string(text.substr(0, position));
}

std::string quotedExcerpt(std::string_view text, std::size_t count) {
    std::string prefix = characterPrefix(text, count);
    // Text cut at invalid bytes gets the ellipsis too.
    return prefix.size() < text.size() ? prefix + "…" : prefix;
}

} // namespace morvex
