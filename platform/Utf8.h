/*
 * Checks text one code point at a time: the lead byte gives the length, the lowest value that
 * length may carry and the first bits, and each following byte adds six more. Empty text is valid.
 */
#pragma once

#include <cstddef>
#include <string_view>

namespace morvex {

// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
inline bool isValidUtf8(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size()) {
        auto byte = static_cast<unsigned char>(text[i]);
        std::size_t length = 0;
        unsigned int lowest = 0;
        unsigned int point = 0;
        if (byte < 0x80) {
            ++i;
            continue;
        } else if ((byte & 0xE0) == 0xC0) {
            length = 2, lowest = 0x80, point = byte & 0x1F;
        } else if ((byte & 0xF0) == 0xE0) {
            length = 3, lowest = 0x800, point = byte & 0x0F;
        } else if ((byte & 0xF8) == 0xF0) {
            length = 4, lowest = 0x10000, point = byte & 0x07;
        } else {
            return false;
        }
        if (i + length > text.size()) return false;
        for (std::size_t k = 1; k < length; ++k) {
            auto next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0) != 0x80) return false;
            point = (point << 6) | (next & 0x3F);
        }
        // C0 80 decodes to 0, below the 0x80 that two bytes must reach, so it is refused although
        // its bit pattern fits.
        if (point < lowest || point > 0x10FFFF || (point >= 0xD800 && point <= 0xDFFF)) return false;
        i += length;
    }
    return true;
}

} // namespace morvex
