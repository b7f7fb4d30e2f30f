/*
 * Converts Latin-1 text to UTF-8, where each byte is its own code point.
 */
#include "x11/TextProperty.hpp"

#include <cstdint>

namespace kadrel::desktop::x11 {

std::string utf8FromLatin1(std::string_view latin1) {
  std::string out;
  out.reserve(latin1.size());
  for (char c : latin1) {
    const auto code = static_cast<std::uint8_t>(c);
    if (code < 0x80) {
      out += c;
    } else {
      // For example, 0xE9 becomes 0xC3 0xA9.
      out += static_cast<char>(0xC0 | (code >> 6));
      out += static_cast<char>(0x80 | (code & 0x3F));
    }
  }
  return out;
}

}  // namespace kadrel::desktop::x11
