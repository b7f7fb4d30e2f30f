#pragma once

// The one text layer. Texts are UTF-8 std::strings; every question the system
// asks of a text is answered here, with ICU underneath:
// - lengths count user-perceived characters (extended grapheme clusters);
// - equality is exact but canonically equivalent spellings are equal;
// - prefixes, suffixes and searched occurrences are whole characters, compared
//   one character at a time up to canonical equivalence: "e" is not a prefix
//   of "e" + U+0301, and "caf" + "e" + U+0301 begins with "caf" + U+00E9;
// - bytes that are not UTF-8 never crash: each bad byte sequence is one
//   character and is only ever equal to the same bytes.
//
// Functions that return std::string_view return a part of their `text`
// argument, valid for as long as that text is.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace kadrel::text {

// A part of a UTF-8 text, as byte offsets [begin, end).
struct ByteRange {
  std::size_t begin = 0;
  std::size_t end = 0;

  // The bytes of `text` in this range.
  std::string_view of(std::string_view text) const { return text.substr(begin, end - begin); }

  friend bool operator==(const ByteRange&, const ByteRange&) = default;
};

// Whether `text` is well-formed UTF-8 (no overlong forms, surrogates or code
// points beyond U+10FFFF).
bool isValidUtf8(std::string_view text);

// `text` as well-formed UTF-8, for bytes from outside (window properties, file
// names) that should be UTF-8 but need not be: each ill-formed sequence (its
// maximal part, as Unicode recommends) becomes one U+FFFD, the rest is kept.
std::string validUtf8(std::string_view text);

// The number of user-perceived characters of `text`.
std::size_t characterCount(std::string_view text);

// Whether `text` has at most `limit` characters; cheap when the byte length
// alone decides.
bool hasAtMostCharacters(std::string_view text, std::size_t limit);

// The Normalization Form C of `text`. Keys of sets and maps of texts hold
// this form so that canonically equivalent keys meet.
std::string nfc(std::string_view text);

// Exact equality up to canonical equivalence (no case folding, no trimming).
bool equal(std::string_view a, std::string_view b);

// A form of `text` that two texts share exactly when `equal` holds for them:
// the NFC of well-formed UTF-8; otherwise the bytes, marked so that they meet
// no well-formed text. Lets many texts be normalised once and then grouped
// by hashing instead of compared in pairs.
std::string equalityKey(std::string_view text);

// Whether the first characters of `text` are those of `prefix`. Every text
// begins with the empty text.
bool hasPrefix(std::string_view text, std::string_view prefix);

// Whether the last characters of `text` are those of `suffix`. Every text
// ends with the empty text.
bool hasSuffix(std::string_view text, std::string_view suffix);

// The rest of `text` after `prefix`, or nothing when `text` does not begin
// with it. The rest may be spelt differently from what a byte count of
// `prefix` would cut, when the two spell the prefix differently.
std::optional<std::string_view> afterPrefix(std::string_view text, std::string_view prefix);

// The part of `text` before `suffix`, or nothing when `text` does not end
// with it.
std::optional<std::string_view> beforeSuffix(std::string_view text, std::string_view suffix);

// `text` without its first `count` characters; empty when it has no more.
std::string_view dropFirstCharacters(std::string_view text, std::size_t count);

// Where the last occurrence of `needle` in `text` lies, searching from the
// end; nothing when there is none or `needle` is empty. Case-sensitive, and
// an occurrence is a run of whole characters of `text`.
std::optional<ByteRange> lastRangeOf(std::string_view text, std::string_view needle);

// `text` without the Unicode white space (property White_Space: spaces of
// every width, tabs, line and paragraph breaks) at either end. Code points
// are trimmed one by one, so a space that carries a combining mark goes and
// leaves the mark.
std::string_view trimmingWhitespace(std::string_view text);

// Whether every code point of `text` is a letter, mark or number (general
// categories L, M, N). True for the empty text; false for any bad byte.
bool isAlphanumeric(std::string_view text);

// `text` in lower case by the full mappings of the root locale, each code
// point mapped on its own so that no language or neighbour changes the
// result (a capital sigma always becomes U+03C3). Bad bytes are kept as they
// are.
std::string lowercased(std::string_view text);

}  // namespace kadrel::text
