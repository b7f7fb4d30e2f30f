#pragma once

// The one text layer. Texts are UTF-8 std::strings; every question the system
// asks of a text is answered here, with ICU underneath:
// - lengths count user-perceived characters (extended grapheme clusters);
// - equality is exact but canonically equivalent spellings are equal;
// - bytes that are not UTF-8 never crash: each bad byte counts as one
//   character and is only ever equal to the same bytes.

#include <cstddef>
#include <string>
#include <string_view>

namespace kadrel::text {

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

}  // namespace kadrel::text
