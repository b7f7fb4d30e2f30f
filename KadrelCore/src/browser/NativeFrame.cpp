/*
 * Frames byte payloads behind a little-endian length header and reads such headers back. encode
 * builds the header with header() and copies the payload after it. length decodes a received
 * header. Both refuse a length of zero or above maximum with BrowserProtocolError.
 */
#include "kadrel/NativeFrame.hpp"

#include <algorithm>

#include "kadrel/BrowserProtocolError.hpp"

namespace kadrel::NativeFrame {

std::array<std::uint8_t, headerSize> header(std::size_t length) {
  if (length == 0 || length > maximum) throw BrowserProtocolError(BrowserProtocolError::oversized);
  std::array<std::uint8_t, headerSize> bytes{};
  // Byte i holds bits 8i to 8i+7, least significant first. A length of 300 (0x12C) gives 0x2C,
  // then 0x01, then zeros.
  for (std::size_t i = 0; i < headerSize; ++i) bytes[i] = static_cast<std::uint8_t>(length >> (8 * i));
  return bytes;
}

std::vector<std::uint8_t> encode(std::span<const std::uint8_t> payload) {
  const std::array<std::uint8_t, headerSize> head = header(payload.size());
  std::vector<std::uint8_t> frame(headerSize + payload.size());
  std::copy(head.begin(), head.end(), frame.begin());
  std::copy(payload.begin(), payload.end(), frame.begin() + headerSize);
  return frame;
}

std::size_t length(std::span<const std::uint8_t> header) {
  // A header of any other size counts as malformed rather than oversized. This check runs before
  // bytes 0 to 3 are indexed.
  if (header.size() != headerSize) throw BrowserProtocolError(BrowserProtocolError::malformed);
  const std::uint32_t size = static_cast<std::uint32_t>(header[0]) | static_cast<std::uint32_t>(header[1]) << 8 |
                             static_cast<std::uint32_t>(header[2]) << 16 | static_cast<std::uint32_t>(header[3]) << 24;
  if (size == 0 || size > maximum) throw BrowserProtocolError(BrowserProtocolError::oversized);
  return size;
}

}  // namespace kadrel::NativeFrame
