#pragma once

#include <array>
#include <compare>
#include <cstdint>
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

    std::string toString() const;
    const std::array<std::uint8_t, 16>& bytes() const { return m_bytes; }

    friend constexpr auto operator<=>(const Uuid&, const Uuid&) = default;

  private:
    std::array<std::uint8_t, 16> m_bytes{};
};

} // namespace morvex

template <> struct std::hash<morvex::Uuid> { std::size_t operator()(const morvex::Uuid& id) const noexcept; };
