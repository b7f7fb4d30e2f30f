/*
 * Makes random version 4 identifiers, checks and parses their 36-character text form, prints them
 * and hashes them. parse runs only on text that isCanonical accepted, so every non-hyphen
 * character it reads is a hexadecimal digit. Both accept either letter case, but text() always
 * prints upper case, so a parsed lower-case text prints back differently.
 */
#include "kadrel/Uuid.hpp"

#include <cstring>

#include "platform/RandomBytes.hpp"

namespace kadrel {
namespace {

constexpr std::size_t kTextLength = 36;

// The hyphens of the 8-4-4-4-12 grouping; text() writes them before bytes 4, 6, 8 and 10, which
// land at these positions.
constexpr bool isHyphenPosition(std::size_t index) {
  return index == 8 || index == 13 || index == 18 || index == 23;
}

constexpr int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// isCanonical indexes this through unsigned char, so bytes above 127 stay within the 256 entries.
constexpr std::array<bool, 256> kIsHexDigit = [] {
  std::array<bool, 256> table{};
  for (int c = 0; c < 256; ++c) table[static_cast<std::size_t>(c)] = hexValue(static_cast<char>(c)) >= 0;
  return table;
}();

}  // namespace

Uuid Uuid::random() {
  Uuid uuid;
  platform::fillRandom(uuid.bytes.data(), uuid.bytes.size());
  uuid.bytes[6] = static_cast<std::uint8_t>((uuid.bytes[6] & 0x0F) | 0x40);  // version 4
  uuid.bytes[8] = static_cast<std::uint8_t>((uuid.bytes[8] & 0x3F) | 0x80);  // RFC 4122 variant
  return uuid;
}

bool Uuid::isCanonical(std::string_view text) noexcept {
  if (text.size() != kTextLength) return false;
  // Without early exits: the check runs on every identifier of every browser
  // message, and random hexadecimal digits defeat branch prediction.
  bool canonical = true;
  for (std::size_t i = 0; i < kTextLength; ++i) {
    canonical &= isHyphenPosition(i) ? text[i] == '-' : kIsHexDigit[static_cast<unsigned char>(text[i])];
  }
  return canonical;
}

std::optional<Uuid> Uuid::parse(std::string_view text) {
  if (!isCanonical(text)) return std::nullopt;
  Uuid uuid;
  std::size_t byte = 0;
  // Two characters per byte, skipping a hyphen first when one starts the pair: at i = 8 the hyphen
  // moves i to 9, so byte 4 takes characters 9 and 10, and the sixteenth byte takes 34 and 35.
  for (std::size_t i = 0; i < kTextLength; i += 2) {
    if (isHyphenPosition(i)) ++i;
    uuid.bytes[byte++] = static_cast<std::uint8_t>(hexValue(text[i]) << 4 | hexValue(text[i + 1]));
  }
  return uuid;
}

std::string Uuid::text() const {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(kTextLength);
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (i == 4 || i == 6 || i == 8 || i == 10) out.push_back('-');
    out.push_back(kDigits[bytes[i] >> 4]);
    out.push_back(kDigits[bytes[i] & 0x0F]);
  }
  return out;
}

}  // namespace kadrel

// Reads the two 8-byte halves in host byte order and multiplies the low half before the xor.
std::size_t std::hash<kadrel::Uuid>::operator()(const kadrel::Uuid& uuid) const noexcept {
  std::uint64_t high;
  std::uint64_t low;
  std::memcpy(&high, uuid.bytes.data(), sizeof high);
  std::memcpy(&low, uuid.bytes.data() + sizeof high, sizeof low);
  return static_cast<std::size_t>(high ^ (low * 0x9E3779B97F4A7C15ULL));
}
