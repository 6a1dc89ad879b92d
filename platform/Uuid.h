#pragma once

#include <array>
#include <bit>
#include <compare>
#include <cstdint>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace morvex {

// A 128-bit identifier, written as 36 upper-case characters (8-4-4-4-12).
class Uuid {
  public:
    constexpr Uuid() = default;
    constexpr explicit Uuid(std::array<std::uint8_t, 16> bytes) : m_bytes(bytes) {}

    // A new random (version 4) identifier.
    static Uuid random();
    // Accepts either case; anything else than the 8-4-4-4-12 form is none.
    static std::optional<Uuid> parse(std::string_view text);

    static constexpr std::size_t kTextLength = 36;
    std::string toString() const;
    // The same text into `out`, which has room for `kTextLength` bytes.
    void writeText(char* out) const;
    const std::array<std::uint8_t, 16>& bytes() const { return m_bytes; }

    // Byte by byte, as the text sorts; read as two big-endian words, since
    // sets and maps of thousands of items compare ids all the time.
    friend std::strong_ordering operator<=>(const Uuid& a, const Uuid& b) {
        if (auto order = a.word(0) <=> b.word(0); order != 0) return order;
        return a.word(1) <=> b.word(1);
    }
    friend bool operator==(const Uuid& a, const Uuid& b) {
        return a.word(0) == b.word(0) && a.word(1) == b.word(1);
    }

  private:
    std::uint64_t word(std::size_t index) const {
        std::uint64_t value;
        std::memcpy(&value, m_bytes.data() + index * 8, 8);
        if constexpr (std::endian::native == std::endian::little) value = std::byteswap(value);
        return value;
    }

    std::array<std::uint8_t, 16> m_bytes{};
};

} // namespace morvex

template <> struct std::hash<morvex::Uuid> { std::size_t operator()(const morvex::Uuid& id) const noexcept; };
