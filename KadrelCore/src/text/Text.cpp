/*
 * Implements the text layer over ICU. ASCII texts take byte-wise shortcuts; other texts are read
 * through Utf8Text, so break-iterator positions are byte offsets of the caller's string. One
 * character break iterator per thread is reused and re-pointed at each text, so its positions hold
 * only until the next call on that thread. Prefix, suffix and search first try a byte match ending
 * on a character boundary, then fall back to splitting both texts into characters and comparing
 * their NFC keys one by one.
 */
#include "text/Text.hpp"

#include <unicode/brkiter.h>
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/ustring.h>
#include <unicode/utf16.h>
#include <unicode/utf8.h>

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <vector>

#include "text/Utf8Text.hpp"

namespace kadrel::text {
namespace {

bool isAscii(std::string_view text) {
  for (char c : text) {
    // Any byte at or above 0x80 belongs to a multi-byte sequence or is ill-formed.
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  }
  return true;
}

const std::uint8_t* bytesOf(std::string_view text) { return reinterpret_cast<const std::uint8_t*>(text.data()); }

// A character break iterator per thread: creating one costs far more than
// using it.
icu::BreakIterator& characterBreaks() {
  // Built lazily on the thread's first use; if creation throws, the next call tries again.
  thread_local std::unique_ptr<icu::BreakIterator> iterator = [] {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::BreakIterator> created(
        icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    if (U_FAILURE(status) || !created) throw std::runtime_error("ICU character break iterator unavailable");
    return created;
  }();
  return *iterator;
}

// The thread's break iterator, set to `text`, whose offsets are then bytes.
icu::BreakIterator& characterBreaks(Utf8Text& text) {
  icu::BreakIterator& breaks = characterBreaks();
  UErrorCode status = U_ZERO_ERROR;
  // setText replaces whatever text an earlier call attached, so a caller must finish iterating
  // before calling again on the same thread.
  breaks.setText(text.get(), status);
  if (U_FAILURE(status)) throw std::runtime_error("ICU character break iterator refused the text");
  return breaks;
}

const icu::Normalizer2& nfcNormalizer() {
  UErrorCode status = U_ZERO_ERROR;
  // ICU owns the returned normalizer; it is not deleted here.
  const icu::Normalizer2* normalizer = icu::Normalizer2::getNFCInstance(status);
  if (U_FAILURE(status) || normalizer == nullptr) throw std::runtime_error("ICU NFC normalizer unavailable");
  return *normalizer;
}

}  // namespace

bool isValidUtf8(std::string_view text) {
  const std::uint8_t* bytes = bytesOf(text);
  const std::int32_t length = icuLength(text);
  std::int32_t offset = 0;
  while (offset < length) {
    UChar32 c;
    // U8_NEXT yields a negative code point for an ill-formed sequence and advances past it.
    U8_NEXT(bytes, offset, length, c);
    if (c < 0) return false;
  }
  return true;
}

std::string validUtf8(std::string_view text) {
  if (isAscii(text)) return std::string(text);
  // The UTF-8 bytes of U+FFFD.
  constexpr std::string_view kReplacement = "\xEF\xBF\xBD";
  std::string out;
  out.reserve(text.size());
  const std::uint8_t* bytes = bytesOf(text);
  const std::int32_t length = icuLength(text);
  std::int32_t offset = 0;
  while (offset < length) {
    const std::int32_t start = offset;
    UChar32 c;
    U8_NEXT(bytes, offset, length, c);
    // One U+FFFD for each ill-formed sequence that U8_NEXT skipped: the bytes C3 28 give U+FFFD
    // then "(", since C3 alone is a truncated sequence.
    if (c < 0) {
      out += kReplacement;
    } else {
      out += text.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(offset - start));
    }
  }
  return out;
}

namespace {

// In ASCII every byte is a character except that CR LF is one.
bool isAsciiCharacterBoundary(std::string_view text, std::size_t offset) {
  // In "a\r\nb", offset 2 is not a boundary because it falls between CR and LF.
  return offset == 0 || offset >= text.size() || !(text[offset - 1] == '\r' && text[offset] == '\n');
}

bool isCharacterBoundary(std::string_view text, std::size_t offset) {
  if (offset == 0 || offset >= text.size()) return true;
  // No ASCII character joins the one before it, and none but CR joins the
  // one after it.
  if (static_cast<unsigned char>(text[offset - 1]) < 0x80 && static_cast<unsigned char>(text[offset]) < 0x80) {
    return isAsciiCharacterBoundary(text, offset);
  }
  // Otherwise the full grapheme rules decide, e.g. before a combining mark.
  Utf8Text utf8(text);
  return characterBreaks(utf8).isBoundary(static_cast<std::int32_t>(offset));
}

// The byte offsets where the characters of `text` begin, and its size last.
std::vector<std::size_t> characterBoundaries(std::string_view text) {
  // Starting with 0 means boundaries[i] to boundaries[i + 1] spans character i; an empty text
  // gives just {0}, zero characters.
  std::vector<std::size_t> boundaries{0};
  if (isAscii(text)) {
    for (std::size_t offset = 1; offset <= text.size(); ++offset) {
      if (isAsciiCharacterBoundary(text, offset)) boundaries.push_back(offset);
    }
    return boundaries;
  }
  Utf8Text utf8(text);
  icu::BreakIterator& breaks = characterBreaks(utf8);
  for (std::int32_t offset = breaks.next(); offset != icu::BreakIterator::DONE; offset = breaks.next()) {
    boundaries.push_back(static_cast<std::size_t>(offset));
  }
  return boundaries;
}

// One character in the form that compares as `equal` does: its NFC when it
// is well-formed, its bytes otherwise.
struct CharacterKey {
  std::string form;
  bool wellFormed = true;

  friend bool operator==(const CharacterKey&, const CharacterKey&) = default;
};

// The characters of a text, for comparing them one by one.
struct Characters {
  std::vector<std::size_t> boundaries;  // count() + 1 byte offsets
  std::vector<CharacterKey> keys;

  explicit Characters(std::string_view text) : boundaries(characterBoundaries(text)) {
    // boundaries always holds at least 0, so size() - 1 cannot underflow.
    keys.reserve(boundaries.size() - 1);
    for (std::size_t i = 0; i + 1 < boundaries.size(); ++i) {
      const std::string_view character = text.substr(boundaries[i], boundaries[i + 1] - boundaries[i]);
      // A malformed character keeps its raw bytes with wellFormed false, so it never equals a
      // well-formed character.
      if (isValidUtf8(character)) {
        keys.push_back({nfc(character), true});
      } else {
        keys.push_back({std::string(character), false});
      }
    }
  }

  std::size_t count() const { return keys.size(); }

  // Whether the characters from position `first` on are those of `part`.
  bool holdAt(std::size_t first, const Characters& part) const {
    // Fails early when part would run past the end; an empty part holds at any position up to
    // count().
    if (first + part.count() > count()) return false;
    for (std::size_t i = 0; i < part.count(); ++i) {
      if (keys[first + i] != part.keys[i]) return false;
    }
    return true;
  }
};

// ICU's full lower-case mapping of one code point, context-free, as UTF-8.
void appendLowercased(UChar32 c, std::string& out) {
  UChar source[U16_MAX_LENGTH];
  std::int32_t sourceLength = 0;
  // c is a code point that U8_NEXT accepted, so it encodes in one or two UTF-16 units.
  U16_APPEND_UNSAFE(source, sourceLength, c);
  UChar lower[8];  // full mappings expand to three code points at most
  UErrorCode status = U_ZERO_ERROR;
  // The empty locale id selects the root mappings, so no language-specific rule applies.
  const std::int32_t lowerLength = u_strToLower(lower, 8, source, sourceLength, "", &status);
  if (U_FAILURE(status)) throw std::runtime_error("ICU lower-case mapping failed");
  for (std::int32_t i = 0; i < lowerLength;) {
    UChar32 mapped;
    U16_NEXT_UNSAFE(lower, i, mapped);
    std::uint8_t encoded[U8_MAX_LENGTH];
    std::int32_t encodedLength = 0;
    U8_APPEND_UNSAFE(encoded, encodedLength, mapped);
    out.append(reinterpret_cast<const char*>(encoded), static_cast<std::size_t>(encodedLength));
  }
}

}  // namespace

std::size_t characterCount(std::string_view text) {
  // ASCII has no multi-code-point clusters except CR LF.
  if (isAscii(text)) {
    // Every byte is a character except that a CR LF pair collapses: "a\r\nb" has 4 bytes and 3
    // characters.
    std::size_t count = text.size();
    for (std::size_t i = 1; i < text.size(); ++i) {
      if (text[i - 1] == '\r' && text[i] == '\n') --count;
    }
    return count;
  }
  Utf8Text utf8(text);
  icu::BreakIterator& breaks = characterBreaks(utf8);
  std::size_t count = 0;
  // Counts the boundaries after 0, one per character.
  for (std::int32_t position = breaks.next(); position != icu::BreakIterator::DONE; position = breaks.next()) ++count;
  return count;
}

bool hasAtMostCharacters(std::string_view text, std::size_t limit) {
  // A character takes at least one byte.
  if (text.size() <= limit) return true;
  return characterCount(text) <= limit;
}

std::string nfc(std::string_view text) {
  if (isAscii(text)) return std::string(text);
  UErrorCode status = U_ZERO_ERROR;
  const icu::UnicodeString unicode = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), icuLength(text)));
  const icu::UnicodeString normalized = nfcNormalizer().normalize(unicode, status);
  // On a normalizer error the input bytes are returned unchanged.
  if (U_FAILURE(status)) return std::string(text);
  std::string out;
  normalized.toUTF8String(out);
  return out;
}

bool equal(std::string_view a, std::string_view b) {
  if (a == b) return true;
  // Two different ASCII texts cannot be canonically equivalent, so normalisation is skipped.
  if (isAscii(a) && isAscii(b)) return false;
  // Bytes that are not UTF-8 are only equal to themselves.
  if (!isValidUtf8(a) || !isValidUtf8(b)) return false;
  return nfc(a) == nfc(b);
}

std::string equalityKey(std::string_view text) {
  if (isAscii(text)) return std::string(text);
  // 0xFF never occurs in UTF-8, so a marked key cannot be an NFC form.
  if (!isValidUtf8(text)) return "\xFF" + std::string(text);
  return nfc(text);
}

std::optional<std::string_view> afterPrefix(std::string_view text, std::string_view prefix) {
  // Equal bytes are equal characters as long as the prefix does not end
  // inside one of the text's characters; then no other spelling can match.
  if (text.starts_with(prefix)) {
    if (!isCharacterBoundary(text, prefix.size())) return std::nullopt;
    return text.substr(prefix.size());
  }
  // Differing ASCII bytes can only be different characters.
  if (isAscii(text) && isAscii(prefix)) return std::nullopt;
  const Characters characters(text);
  const Characters wanted(prefix);
  if (!characters.holdAt(0, wanted)) return std::nullopt;
  // The cut is where the text's matched characters end, not prefix.size(): "caf" + U+00E9 (5
  // bytes) matches the 4 characters of "cafe" + U+0301, whose boundaries are {0,1,2,3,6}, so the
  // rest starts at byte 6.
  return text.substr(characters.boundaries[wanted.count()]);
}

std::optional<std::string_view> beforeSuffix(std::string_view text, std::string_view suffix) {
  if (text.ends_with(suffix)) {
    const std::size_t start = text.size() - suffix.size();
    if (!isCharacterBoundary(text, start)) return std::nullopt;
    return text.substr(0, start);
  }
  if (isAscii(text) && isAscii(suffix)) return std::nullopt;
  const Characters characters(text);
  const Characters wanted(suffix);
  // Guards the subtraction below.
  if (wanted.count() > characters.count()) return std::nullopt;
  const std::size_t first = characters.count() - wanted.count();
  if (!characters.holdAt(first, wanted)) return std::nullopt;
  return text.substr(0, characters.boundaries[first]);
}

// Both rest on afterPrefix and beforeSuffix, so an empty prefix or suffix always matches.
bool hasPrefix(std::string_view text, std::string_view prefix) { return afterPrefix(text, prefix).has_value(); }

bool hasSuffix(std::string_view text, std::string_view suffix) { return beforeSuffix(text, suffix).has_value(); }

std::string_view dropFirstCharacters(std::string_view text, std::size_t count) {
  if (count == 0) return text;
  if (isAscii(text)) {
    std::size_t offset = 0;
    for (; count > 0 && offset < text.size(); --count) {
      // A CR directly followed by LF is stepped over as one character.
      offset += (text[offset] == '\r' && offset + 1 < text.size() && text[offset + 1] == '\n') ? 2 : 1;
    }
    return text.substr(offset);
  }
  Utf8Text utf8(text);
  icu::BreakIterator& breaks = characterBreaks(utf8);
  std::int32_t offset = 0;
  for (; count > 0; --count) {
    offset = breaks.next();
    // Asking for more characters than exist yields the empty tail rather than nothing.
    if (offset == icu::BreakIterator::DONE) return text.substr(text.size());
  }
  return text.substr(static_cast<std::size_t>(offset));
}

std::optional<ByteRange> lastRangeOf(std::string_view text, std::string_view needle) {
  // An empty needle finds nothing, unlike an empty prefix, which always matches.
  if (needle.empty()) return std::nullopt;
  if (isAscii(text) && isAscii(needle)) {
    for (std::size_t at = text.rfind(needle); at != std::string_view::npos;
         at = at == 0 ? std::string_view::npos : text.rfind(needle, at - 1)) {
      const std::size_t end = at + needle.size();
      // An occurrence that starts or ends inside CR LF is skipped: "\r\n" searched for "\n" finds
      // nothing.
      if (isAsciiCharacterBoundary(text, at) && isAsciiCharacterBoundary(text, end)) return ByteRange{at, end};
    }
    return std::nullopt;
  }
  const Characters characters(text);
  const Characters wanted(needle);
  if (wanted.count() > characters.count()) return std::nullopt;
  // first runs from count() - wanted.count() down to 0, so the last occurrence is found first.
  for (std::size_t first = characters.count() - wanted.count() + 1; first-- > 0;) {
    if (characters.holdAt(first, wanted))
      return ByteRange{characters.boundaries[first], characters.boundaries[first + wanted.count()]};
  }
  return std::nullopt;
}

std::string_view trimmingWhitespace(std::string_view text) {
  const std::uint8_t* bytes = bytesOf(text);
  const std::int32_t length = icuLength(text);
  std::int32_t begin = 0;
  while (begin < length) {
    std::int32_t next = begin;
    UChar32 c;
    U8_NEXT(bytes, next, length, c);
    // Stops at the first ill-formed sequence or non-space code point, so bad bytes are never
    // trimmed.
    if (c < 0 || !u_isUWhiteSpace(c)) break;
    begin = next;
  }
  std::int32_t end = length;
  while (end > begin) {
    std::int32_t previous = end;
    UChar32 c;
    // U8_PREV steps back one code point from previous without going below begin, so the two scans
    // cannot cross.
    U8_PREV(bytes, begin, previous, c);
    if (c < 0 || !u_isUWhiteSpace(c)) break;
    end = previous;
  }
  return text.substr(static_cast<std::size_t>(begin), static_cast<std::size_t>(end - begin));
}

bool isAlphanumeric(std::string_view text) {
  const std::uint8_t* bytes = bytesOf(text);
  const std::int32_t length = icuLength(text);
  for (std::int32_t offset = 0; offset < length;) {
    UChar32 c;
    U8_NEXT(bytes, offset, length, c);
    // U_GET_GC_MASK turns the general category into one bit, so the letter, mark and number groups
    // are tested with a single mask.
    if (c < 0 || (U_GET_GC_MASK(c) & (U_GC_L_MASK | U_GC_M_MASK | U_GC_N_MASK)) == 0) return false;
  }
  return true;
}

std::string lowercased(std::string_view text) {
  const std::uint8_t* bytes = bytesOf(text);
  const std::int32_t length = icuLength(text);
  std::string out;
  out.reserve(text.size());
  for (std::int32_t offset = 0; offset < length;) {
    const std::int32_t start = offset;
    UChar32 c;
    U8_NEXT(bytes, offset, length, c);
    if (c < 0) {
      // Ill-formed bytes are copied through unchanged.
      out.append(text.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(offset - start)));
    } else if (c < 0x80) {
      // ASCII maps directly without ICU; only A to Z change.
      out.push_back(static_cast<char>(c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c));
    } else {
      appendLowercased(c, out);
    }
  }
  return out;
}

}  // namespace kadrel::text
