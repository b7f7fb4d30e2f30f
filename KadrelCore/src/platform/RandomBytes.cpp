/*
 * Draws bytes from the system's cryptographic random source and shapes sixteen of them into
 * version 4 UUID text.
 */
#include "platform/RandomBytes.hpp"

#include <array>
#include <cerrno>
#include <cstdint>
#include <system_error>

#if defined(__APPLE__)
#include <stdlib.h>
#else
#include <sys/random.h>
#endif

namespace kadrel::platform {

void fillRandom(void* buffer, std::size_t size) {
#if defined(__APPLE__)
  arc4random_buf(buffer, size);
#else
  auto* out = static_cast<unsigned char*>(buffer);
  // getrandom may return fewer bytes than asked or be interrupted by a signal, so the loop retries
  // until every byte is filled.
  while (size > 0) {
    const ssize_t got = getrandom(out, size, 0);
    if (got < 0) {
      if (errno == EINTR) continue;
      throw std::system_error(errno, std::generic_category(), "getrandom");
    }
    out += got;
    size -= static_cast<std::size_t>(got);
  }
#endif
}

std::string randomUuidText() {
  std::array<std::uint8_t, 16> bytes{};
  fillRandom(bytes.data(), bytes.size());
  bytes[6] = static_cast<std::uint8_t>((bytes[6] & 0x0F) | 0x40);  // version 4
  bytes[8] = static_cast<std::uint8_t>((bytes[8] & 0x3F) | 0x80);  // RFC 4122 variant
  constexpr char kDigits[] = "0123456789ABCDEF";
  std::string text;
  text.reserve(36);
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    // Dashes before bytes 4, 6, 8 and 10 give groups of 8, 4, 4, 4 and 12 hex digits, 36
    // characters in all.
    if (i == 4 || i == 6 || i == 8 || i == 10) text += '-';
    text += kDigits[bytes[i] >> 4];
    text += kDigits[bytes[i] & 0x0F];
  }
  return text;
}

}  // namespace kadrel::platform
