/*
 * Turns bytes into Base64 text and back. Both directions pass each group through one 24-bit
 * number: three bytes on one side, four six-bit values on the other. The decoding table is built
 * from the encoding alphabet at compile time, so the two can't drift apart.
 */
#include "platform/Base64.h"

#include <array>
#include <cstdint>

namespace morvex {

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

constexpr std::array<int, 256> makeDecodeTable() {
    std::array<int, 256> table{};
    // Zero is the value of 'A', so characters outside the alphabet need -1 to be told apart.
    for (auto& v : table)
        v = -1;
    for (int i = 0; i < 64; ++i)
        table[static_cast<unsigned char>(kAlphabet[i])] = i;
    return table;
}

constexpr auto kDecode = makeDecodeTable();

} // namespace

std::string base64Encode(std::string_view bytes) {
    std::string out;
    // Rounds up to whole groups: 4 bytes give (4 + 2) / 3 * 4 = 8 characters.
    out.reserve((bytes.size() + 2) / 3 * 4);
    std::size_t i = 0;
    for (; i + 3 <= bytes.size(); i += 3) {
        std::uint32_t n = static_cast<unsigned char>(bytes[i]) << 16 |
                          static_cast<unsigned char>(bytes[i + 1]) << 8 |
                          static_cast<unsigned char>(bytes[i + 2]);
        out.push_back(kAlphabet[n >> 18 & 63]);
        out.push_back(kAlphabet[n >> 12 & 63]);
        out.push_back(kAlphabet[n >> 6 & 63]);
        out.push_back(kAlphabet[n & 63]);
    }
    std::size_t rest = bytes.size() - i;
    if (rest > 0) {
        // A lone 'M' (77) becomes 0x4D0000, whose top two six-bit values are 19 and 16, giving
        // "TQ==".
        std::uint32_t n = static_cast<unsigned char>(bytes[i]) << 16;
        if (rest == 2) n |= static_cast<unsigned char>(bytes[i + 1]) << 8;
        out.push_back(kAlphabet[n >> 18 & 63]);
        out.push_back(kAlphabet[n >> 12 & 63]);
        out.push_back(rest == 2 ? kAlphabet[n >> 6 & 63] : '=');
        out.push_back('=');
    }
    return out;
}

std::optional<std::string> base64Decode(std::string_view text) {
    if (text.size() % 4 != 0) return std::nullopt;
    std::string out;
    out.reserve(text.size() / 4 * 3);
    for (std::size_t i = 0; i < text.size(); i += 4) {
        bool last = i + 4 == text.size();
        int padding = 0;
        std::uint32_t n = 0;
        for (std::size_t k = 0; k < 4; ++k) {
            char c = text[i + k];
            if (c == '=') {
                // Padding only closes the final group, in its last one or two places.
                if (!last || k < 2) return std::nullopt;
                ++padding;
                // A padded place still shifts, so the bytes sit at the same bit positions as in a
                // full group.
                n <<= 6;
                continue;
            }
            if (padding > 0) return std::nullopt;
            // `char` may be signed; the cast keeps bytes above 127 from indexing below zero.
            int v = kDecode[static_cast<unsigned char>(c)];
            if (v < 0) return std::nullopt;
            n = n << 6 | static_cast<std::uint32_t>(v);
        }
        out.push_back(static_cast<char>(n >> 16 & 0xFF));
        // Each '=' drops one byte, so "TQ==" yields one byte and not three.
        if (padding < 2) out.push_back(static_cast<char>(n >> 8 & 0xFF));
        if (padding < 1) out.push_back(static_cast<char>(n & 0xFF));
    }
    return out;
}

} // namespace morvex
