/*
 * Writes a text as a quoted JSON string, one UTF-8 sequence at a time. validSequenceLength
 * measures the sequence at the front of the remaining text. appendJsonString then escapes it,
 * copies it, or replaces it, and advances by that length.
 */
#include "common/JsonString.hpp"

#include <cstdint>

namespace kadrel::desktop {
namespace {

// The length of the valid UTF-8 sequence at the start of `text`, or 0 when it
// does not start with one (overlong forms, surrogates and values beyond
// U+10FFFF are invalid).
std::size_t validSequenceLength(std::string_view text) {
  const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(text[i]); };
  const std::uint8_t lead = byte(0);
  if (lead < 0x80) return 1;
  std::size_t length = 0;
  std::uint8_t low = 0x80;
  std::uint8_t high = 0xBF;
  // The lead byte sets the length. C0 and C1 could only start overlong two-byte forms, and F5 and
  // above would go beyond U+10FFFF, so they fall to the final branch.
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    // After E0 the second byte must be at least A0 (else overlong), after ED at most 9F (else a
    // surrogate); likewise F0 needs at least 90 and F4 at most 8F.
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  if (text.size() < length) return 0;
  if (byte(1) < low || byte(1) > high) return 0;
  for (std::size_t i = 2; i < length; ++i) {
    if (byte(i) < 0x80 || byte(i) > 0xBF) return 0;
  }
  return length;
}

}  // namespace

void appendJsonString(std::string& out, std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  out.push_back('"');
  while (!text.empty()) {
    const char c = text.front();
    const std::size_t length = validSequenceLength(text);
    // An invalid byte costs one U+FFFD and one byte only, so valid text after a cut-off sequence
    // is kept.
    if (length == 0) {
      out += "\\ufffd";
      text.remove_prefix(1);
      continue;
    }
    if (c == '"' || c == '\\') {
      out.push_back('\\');
      out.push_back(c);
    } else if (static_cast<std::uint8_t>(c) < 0x20) {
      out += "\\u00";
      out.push_back(kHex[(c >> 4) & 0xF]);
      out.push_back(kHex[c & 0xF]);
    } else {
      out.append(text.substr(0, length));
    }
    text.remove_prefix(length);
  }
  out.push_back('"');
}

std::string jsonString(std::string_view text) {
  std::string out;
  // Room for the text and its two quotes; escapes may still grow it.
  out.reserve(text.size() + 2);
  appendJsonString(out, text);
  return out;
}

}  // namespace kadrel::desktop
