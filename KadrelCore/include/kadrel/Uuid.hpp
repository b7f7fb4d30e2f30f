#pragma once

#include <array>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace kadrel {

// A 128-bit universally unique identifier. Travels as its canonical
// 36-character text (8-4-4-4-12 hexadecimal digits), written in upper case
// and read in either case.
struct Uuid {
  std::array<std::uint8_t, 16> bytes{};

  // A new random (version 4) identifier from the operating system's random source.
  static Uuid random();

  // Parses the canonical form only: five groups of 8, 4, 4, 4 and 12
  // hexadecimal digits in either case joined by hyphens; nothing else.
  static std::optional<Uuid> parse(std::string_view text);

  // True exactly when parse(text) would succeed, without building the value.
  static bool isCanonical(std::string_view text) noexcept;

  static constexpr std::size_t textLength = 36;

  // The canonical text with upper-case digits.
  std::string text() const;
  // The same characters in place, for writers of many identifiers.
  std::array<char, textLength> characters() const;

  friend bool operator==(const Uuid&, const Uuid&) = default;
  friend auto operator<=>(const Uuid&, const Uuid&) = default;
};

}  // namespace kadrel

template <>
struct std::hash<kadrel::Uuid> {
  std::size_t operator()(const kadrel::Uuid& uuid) const noexcept;
};
