/*
 * Makes, reads, writes and hashes 16-byte ids. Random ids get their version and variant bits set
 * over the random bytes; parsing turns the digit pairs at fixed places into bytes through a lookup
 * table, and writing puts the dashes back.
 */
#include "platform/Uuid.h"

#include <cstring>
#include <openssl/rand.h>
#include <random>

namespace morvex {

namespace {

int hexValue(char c) {
    // Built at compile time. Characters that are no hexadecimal digit stay -1, whose sign parse
    // looks for.
    static constexpr auto kValues = [] {
        std::array<signed char, 256> values{};
        values.fill(-1);
        for (int d = 0; d < 10; ++d)
            values['0' + d] = static_cast<signed char>(d);
        for (int d = 0; d < 6; ++d) {
            values['a' + d] = static_cast<signed char>(10 + d);
            values['A' + d] = static_cast<signed char>(10 + d);
        }
        return values;
    }();
    return kValues[static_cast<unsigned char>(c)];
}

} // namespace

Uuid Uuid::random() {
    std::array<std::uint8_t, 16> bytes{};
    if (RAND_bytes(bytes.data(), static_cast<int>(bytes.size())) != 1) {
        // OpenSSL's generator only fails when the system has no entropy source;
        // the standard device is the next best thing.
        std::random_device device;
        for (auto& b : bytes)
            b = static_cast<std::uint8_t>(device());
    }
    // The high half of byte 6 becomes 4, the version, and the top two bits of byte 8 become 10,
    // the variant: 0xFF turns into 0x4F and 0xBF.
    bytes[6] = static_cast<std::uint8_t>((bytes[6] & 0x0F) | 0x40);
    bytes[8] = static_cast<std::uint8_t>((bytes[8] & 0x3F) | 0x80);
    return Uuid(bytes);
}

std::optional<Uuid> Uuid::parse(std::string_view text) {
    // Checked first, so the fixed indexes below stay inside the text.
    if (text.size() != 36) return std::nullopt;
    for (std::size_t dash : {8, 13, 18, 23})
        if (text[dash] != '-') return std::nullopt;
    // Where each byte's two digits start; every other place is a dash.
    static constexpr std::array<std::uint8_t, 16> kDigits = {0,  2,  4,  6,  9,  11, 14, 16,
                                                             19, 21, 24, 26, 28, 30, 32, 34};
    std::array<std::uint8_t, 16> bytes{};
    int invalid = 0;
    // Documents hold tens of thousands of ids, so this runs branch-free.
    for (std::size_t k = 0; k < kDigits.size(); ++k) {
        int high = hexValue(text[kDigits[k]]);
        int low = hexValue(text[kDigits[k] + 1u]);
        // A single -1 keeps the OR negative to the end, so one test after the loop catches a bad
        // digit anywhere.
        invalid |= high | low;
        bytes[k] = static_cast<std::uint8_t>(high << 4 | low);
    }
    if (invalid < 0) return std::nullopt;
    return Uuid(bytes);
}

std::string Uuid::toString() const {
    std::string text(kTextLength, '\0');
    writeText(text.data());
    return text;
}

// Writes no terminating null.
void Uuid::writeText(char* out) const {
    static constexpr char digits[] = "0123456789ABCDEF";
    for (std::size_t i = 0; i < m_bytes.size(); ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10) *out++ = '-';
        *out++ = digits[m_bytes[i] >> 4];
        *out++ = digits[m_bytes[i] & 0x0F];
    }
}

} // namespace morvex

std::size_t std::hash<morvex::Uuid>::operator()(const morvex::Uuid& id) const noexcept {
    std::uint64_t a = 0;
    std::uint64_t b = 0;
    std::memcpy(&a, id.bytes().data(), 8);
    std::memcpy(&b, id.bytes().data() + 8, 8);
    // Without the multiplication, ids with two equal halves would all give 0 here and share one
    // hash.
    return std::hash<std::uint64_t>{}(a ^ (b * 0x9E3779B97F4A7C15ULL));
}
