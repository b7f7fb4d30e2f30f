#include "kadrel/Uuid.hpp"

#include <array>
#include <cstdint>
#include <cstring>
#include <string>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "platform/RandomBytes.hpp"

namespace kadrel {
namespace {

constexpr std::size_t kTextLength = Uuid::textLength;

// Where the two digits of each byte start in the canonical text.
constexpr std::array<std::size_t, 16> kDigitPairs{0, 2, 4, 6, 9, 11, 14, 16, 19, 21, 24, 26, 28, 30, 32, 34};

// Digit values by byte, -1 for anything that is not a hexadecimal digit. A
// table rather than comparisons: digits and letters are equally likely in a
// UUID, so branching on the kind of character mispredicts constantly.
constexpr std::array<std::int8_t, 256> kHexValues = [] {
  std::array<std::int8_t, 256> values{};
  values.fill(-1);
  for (int c = '0'; c <= '9'; ++c) values[c] = static_cast<std::int8_t>(c - '0');
  for (int c = 'a'; c <= 'f'; ++c) values[c] = static_cast<std::int8_t>(c - 'a' + 10);
  for (int c = 'A'; c <= 'F'; ++c) values[c] = static_cast<std::int8_t>(c - 'A' + 10);
  return values;
}();

constexpr int hexValue(char c) { return kHexValues[static_cast<unsigned char>(c)]; }

}  // namespace

Uuid Uuid::random() {
  Uuid uuid;
  platform::fillRandom(uuid.bytes.data(), uuid.bytes.size());
  uuid.bytes[6] = static_cast<std::uint8_t>((uuid.bytes[6] & 0x0F) | 0x40);  // version 4
  uuid.bytes[8] = static_cast<std::uint8_t>((uuid.bytes[8] & 0x3F) | 0x80);  // RFC 4122 variant
  return uuid;
}

#if defined(__SSE2__)
namespace {

// Whether the 16 bytes at `text` are hexadecimal digits except for hyphens at
// exactly the positions set in `hyphens`.
bool hexDigitsAndHyphens(const char* text, unsigned hyphens) {
  const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text));
  const auto between = [](__m128i v, char low, char high) {
    return _mm_and_si128(_mm_cmpgt_epi8(v, _mm_set1_epi8(static_cast<char>(low - 1))),
                         _mm_cmplt_epi8(v, _mm_set1_epi8(static_cast<char>(high + 1))));
  };
  // Setting bit 5 folds only "A" to "F" onto "a" to "f"; bytes above 0x7F stay
  // negative and fail both signed ranges.
  const __m128i digits =
      _mm_or_si128(between(bytes, '0', '9'), between(_mm_or_si128(bytes, _mm_set1_epi8(0x20)), 'a', 'f'));
  const auto found = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, _mm_set1_epi8('-'))));
  return found == hyphens && (static_cast<unsigned>(_mm_movemask_epi8(digits)) | found) == 0xFFFFu;
}

}  // namespace

// Three overlapping loads cover the 36 bytes; no value is built.
bool Uuid::isCanonical(std::string_view text) noexcept {
  return text.size() == kTextLength && hexDigitsAndHyphens(text.data(), 1u << 8 | 1u << 13) &&
         hexDigitsAndHyphens(text.data() + 16, 1u << 2 | 1u << 7) && hexDigitsAndHyphens(text.data() + 20, 1u << 3);
}
#else
bool Uuid::isCanonical(std::string_view text) noexcept { return parse(text).has_value(); }
#endif

std::optional<Uuid> Uuid::parse(std::string_view text) {
  if (text.size() != kTextLength || text[8] != '-' || text[13] != '-' || text[18] != '-' || text[23] != '-') {
    return std::nullopt;
  }
  // Decode everything and test once: nearly every text read is canonical.
  Uuid uuid;
  int invalid = 0;
  for (std::size_t byte = 0; byte < uuid.bytes.size(); ++byte) {
    const int high = hexValue(text[kDigitPairs[byte]]);
    const int low = hexValue(text[kDigitPairs[byte] + 1]);
    invalid |= high | low;
    uuid.bytes[byte] = static_cast<std::uint8_t>((high & 0xF) << 4 | (low & 0xF));
  }
  if (invalid < 0) return std::nullopt;
  return uuid;
}

std::string Uuid::text() const {
  const std::array<char, kTextLength> text = characters();
  return std::string(text.data(), text.size());
}

std::array<char, Uuid::textLength> Uuid::characters() const {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::array<char, kTextLength> text;
  text.fill('-');
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    text[kDigitPairs[i]] = kDigits[bytes[i] >> 4];
    text[kDigitPairs[i] + 1] = kDigits[bytes[i] & 0x0F];
  }
  return text;
}

}  // namespace kadrel

std::size_t std::hash<kadrel::Uuid>::operator()(const kadrel::Uuid& uuid) const noexcept {
  std::uint64_t high;
  std::uint64_t low;
  std::memcpy(&high, uuid.bytes.data(), sizeof high);
  std::memcpy(&low, uuid.bytes.data() + sizeof high, sizeof low);
  return static_cast<std::size_t>(high ^ (low * 0x9E3779B97F4A7C15ULL));
}
