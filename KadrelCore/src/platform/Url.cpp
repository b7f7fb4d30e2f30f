#include "platform/Url.hpp"

#include <uriparser/Uri.h>

#include <array>
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define KADREL_URL_AVX2 1
#endif

namespace kadrel::platform {
namespace {

// Character classes of RFC 3986 that the common-shape scan needs.
enum : std::uint8_t {
  kAlpha = 1,       // ALPHA
  kSchemeChar = 2,  // ALPHA / DIGIT / "+" / "-" / "."
  kHostChar = 4,    // unreserved / sub-delims (reg-name without pct-encoded)
  kTailChar = 8,    // pchar / "/" / "?" without pct-encoded (path, query, fragment)
  kHexDigit = 16,
  kDigit = 32,
};

constexpr std::array<std::uint8_t, 256> kClasses = [] {
  std::array<std::uint8_t, 256> classes{};
  const auto add = [&](std::string_view characters, std::uint8_t mask) {
    for (char c : characters) classes[static_cast<unsigned char>(c)] |= mask;
  };
  constexpr std::string_view alpha = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
  constexpr std::string_view digit = "0123456789";
  constexpr std::string_view unreservedAndSubDelims = "-._~!$&'()*+,;=";
  add(alpha, kAlpha | kSchemeChar | kHostChar | kTailChar);
  add(digit, kSchemeChar | kHostChar | kTailChar | kHexDigit | kDigit);
  add("+-.", kSchemeChar);
  add(unreservedAndSubDelims, kHostChar | kTailChar);
  add(":@/?", kTailChar);
  add("ABCDEFabcdef", kHexDigit);
  return classes;
}();

bool is(char c, std::uint8_t mask) { return (kClasses[static_cast<unsigned char>(c)] & mask) != 0; }

// Steps over "%" HEXDIG HEXDIG at `i`; false when the escape is incomplete.
bool skipPercentEncoded(std::string_view text, std::size_t& i) {
  if (text.size() - i < 3 || !is(text[i + 1], kHexDigit) || !is(text[i + 2], kHexDigit)) return false;
  i += 3;
  return true;
}

#if defined(KADREL_URL_AVX2)
// The vector loop of validTail at thirty-two bytes a step, for processors
// with AVX2 (nearly all in use; the build cannot assume it). The same checks
// as the sixteen-byte loop there, with the allowed bytes looked up by nibble;
// stops where fewer than 34 bytes remain.
__attribute__((target("avx2"))) __m256i within32(__m256i bytes, char low, char high) {
  const __m256i offset = _mm256_sub_epi8(bytes, _mm256_set1_epi8(low));
  return _mm256_cmpeq_epi8(_mm256_min_epu8(offset, _mm256_set1_epi8(static_cast<char>(high - low))), offset);
}

__attribute__((target("avx2"))) __m256i equal32(__m256i bytes, char c) {
  return _mm256_cmpeq_epi8(bytes, _mm256_set1_epi8(c));
}

__attribute__((target("avx2"))) unsigned mask32(__m256i lanes) {
  return static_cast<unsigned>(_mm256_movemask_epi8(lanes));
}

__attribute__((target("avx2"))) unsigned hexDigits32(const char* at) {
  const __m256i bytes = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at));
  return mask32(
      _mm256_or_si256(within32(bytes, '0', '9'), within32(_mm256_or_si256(bytes, _mm256_set1_epi8(0x20)), 'a', 'f')));
}

// The bytes a tail may hold (kTailChar, "%" and "#"), as two tables for a
// byte-wise lookup: a byte is allowed exactly when the entry for its low four
// bits and the entry for its high four bits share a set bit. Only high
// nibbles 2 to 7 (printable ASCII) have a bit, so any byte at or above 0x80
// or below 0x20 finds none.
struct NibbleTables {
  alignas(32) std::array<std::uint8_t, 32> low{};
  alignas(32) std::array<std::uint8_t, 32> high{};
};

constexpr NibbleTables kTailNibbles = [] {
  NibbleTables tables;
  for (unsigned byte = 0x20; byte < 0x80; ++byte) {
    const bool allowed = (kClasses[byte] & kTailChar) != 0 || byte == '%' || byte == '#';
    const auto bit = static_cast<std::uint8_t>(1u << ((byte >> 4) - 2));
    if (allowed) tables.low[byte & 0x0F] |= bit;
    tables.high[byte >> 4] = bit;
  }
  // The lookup works on each 16-byte lane alike, so both lanes get a copy.
  for (std::size_t i = 0; i < 16; ++i) {
    tables.low[16 + i] = tables.low[i];
    tables.high[16 + i] = tables.high[i];
  }
  return tables;
}();

__attribute__((target("avx2"))) bool validTailWide(const char* text, std::size_t n, std::size_t& i, bool& inFragment) {
  const __m256i low = _mm256_load_si256(reinterpret_cast<const __m256i*>(kTailNibbles.low.data()));
  const __m256i high = _mm256_load_si256(reinterpret_cast<const __m256i*>(kTailNibbles.high.data()));
  const __m256i nibble = _mm256_set1_epi8(0x0F);
  for (; n - i >= 34; i += 32) {
    const __m256i bytes = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(text + i));
    const __m256i lowBits = _mm256_shuffle_epi8(low, _mm256_and_si256(bytes, nibble));
    const __m256i highBits = _mm256_shuffle_epi8(high, _mm256_and_si256(_mm256_srli_epi16(bytes, 4), nibble));
    if (mask32(_mm256_cmpeq_epi8(_mm256_and_si256(lowBits, highBits), _mm256_setzero_si256())) != 0) return false;
    if (const unsigned escapes = mask32(equal32(bytes, '%'))) {
      if ((escapes & ~(hexDigits32(text + i + 1) & hexDigits32(text + i + 2))) != 0) return false;
    }
    if (const unsigned hashes = mask32(equal32(bytes, '#'))) {
      if (inFragment || (hashes & (hashes - 1)) != 0) return false;
      inFragment = true;
    }
  }
  return true;
}

bool hasAvx2() {
  static const bool has = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") != 0;
  }();
  return has;
}
#endif

// Whether path, query and fragment, text[0, n), fit the grammar: kTailChar
// bytes, percent escapes, and at most one "#" opening the fragment. They are
// nearly all of a long address, so this loop decides the speed of the check.
bool validTail(const char* text, std::size_t n) {
  std::size_t i = 0;
  bool inFragment = false;
#if defined(KADREL_URL_AVX2)
  if (n >= 34 && hasAvx2() && !validTailWide(text, n, i, inFragment)) return false;
#endif
#if defined(__SSE2__)
  // Sixteen bytes at a time, while two more follow for the escapes: printable
  // ASCII (0x21 to 0x7E) less what RFC 3986 keeps out of pchar, "/", "?" and
  // "#", with every "%" followed by two hexadecimal digits.
  const auto within = [](__m128i bytes, char low, char high) {
    const __m128i offset = _mm_sub_epi8(bytes, _mm_set1_epi8(low));
    return _mm_cmpeq_epi8(_mm_min_epu8(offset, _mm_set1_epi8(static_cast<char>(high - low))), offset);
  };
  const auto equal = [](__m128i bytes, char c) { return _mm_cmpeq_epi8(bytes, _mm_set1_epi8(c)); };
  const auto mask = [](__m128i lanes) { return static_cast<unsigned>(_mm_movemask_epi8(lanes)); };
  const auto load = [](const char* at) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(at)); };
  const auto hexDigits = [&](__m128i bytes) {
    return mask(_mm_or_si128(within(bytes, '0', '9'), within(_mm_or_si128(bytes, _mm_set1_epi8(0x20)), 'a', 'f')));
  };
  for (; n - i >= 18; i += 16) {
    const __m128i bytes = load(text + i);
    __m128i excluded = _mm_or_si128(equal(bytes, '"'), equal(bytes, '<'));
    excluded = _mm_or_si128(excluded, _mm_or_si128(equal(bytes, '>'), equal(bytes, '`')));
    excluded = _mm_or_si128(excluded, _mm_or_si128(within(bytes, '[', '^'), within(bytes, '{', '}')));
    if (mask(_mm_andnot_si128(excluded, within(bytes, '!', '~'))) != 0xFFFFu) return false;
    if (const unsigned escapes = mask(equal(bytes, '%'))) {
      if ((escapes & ~(hexDigits(load(text + i + 1)) & hexDigits(load(text + i + 2)))) != 0) return false;
    }
    if (const unsigned hashes = mask(equal(bytes, '#'))) {
      if (inFragment || (hashes & (hashes - 1)) != 0) return false;
      inFragment = true;
    }
  }
#endif
  const std::string_view rest(text + i, n - i);
  for (std::size_t j = 0; j < rest.size();) {
    if (is(rest[j], kTailChar)) {
      ++j;
    } else if (rest[j] == '%') {
      if (!skipPercentEncoded(rest, j)) return false;
    } else if (rest[j] == '#' && !inFragment) {
      inFragment = true;
      ++j;
    } else {
      return false;
    }
  }
  return true;
}

}  // namespace

// Nearly every page address has the shape scheme "://" reg-name [":" port]
// [path] ["?" query] ["#" fragment]. Recognising exactly that shape in one
// pass avoids the full parser's allocations; the scheme is returned only for
// texts the full grammar accepts, and any other shape is left to the parser.
std::optional<std::string_view> commonShapeScheme(std::string_view text) {
  const std::size_t n = text.size();
  if (n == 0 || !is(text[0], kAlpha)) return std::nullopt;
  std::size_t i = 1;
  while (i < n && is(text[i], kSchemeChar)) ++i;
  const std::string_view scheme = text.substr(0, i);
  if (text.substr(i, 3) != "://") return std::nullopt;
  i += 3;
  while (i < n) {
    if (is(text[i], kHostChar)) {
      ++i;
    } else if (text[i] == '%') {
      if (!skipPercentEncoded(text, i)) return std::nullopt;
    } else {
      break;
    }
  }
  if (i < n && text[i] == ':') {
    ++i;
    while (i < n && is(text[i], kDigit)) ++i;
  }
  if (i < n && text[i] != '/' && text[i] != '?' && text[i] != '#') return std::nullopt;
  if (!validTail(text.data() + i, n - i)) return std::nullopt;
  return scheme;
}

std::optional<UrlReference> parseUrlReferenceFully(std::string_view text) {
  // uriparser refuses a null start even for an empty range.
  if (text.empty()) return UrlReference{};
  UriUriA uri;
  const char* errorPosition = nullptr;
  // The ranged call parses up to the given end, so an embedded NUL or any
  // trailing text that is not part of the reference fails the parse.
  if (uriParseSingleUriExA(&uri, text.data(), text.data() + text.size(), &errorPosition) != URI_SUCCESS) {
    return std::nullopt;
  }
  const std::string_view scheme =
      uri.scheme.first == nullptr
          ? std::string_view{}
          : std::string_view(uri.scheme.first, static_cast<std::size_t>(uri.scheme.afterLast - uri.scheme.first));
  uriFreeUriMembersA(&uri);
  return UrlReference{scheme};
}

std::optional<UrlReference> parseUrlReference(std::string_view text) {
  if (const auto scheme = commonShapeScheme(text)) return UrlReference{*scheme};
  return parseUrlReferenceFully(text);
}

}  // namespace kadrel::platform
