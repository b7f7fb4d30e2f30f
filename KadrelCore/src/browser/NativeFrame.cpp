#include "kadrel/NativeFrame.hpp"

#include "kadrel/BrowserProtocolError.hpp"

namespace kadrel::NativeFrame {

std::vector<std::uint8_t> encode(std::span<const std::uint8_t> payload) {
  if (payload.empty() || payload.size() > maximum) throw BrowserProtocolError(BrowserProtocolError::oversized);
  const auto size = static_cast<std::uint32_t>(payload.size());
  std::vector<std::uint8_t> frame;
  frame.reserve(headerSize + payload.size());
  for (int shift = 0; shift < 32; shift += 8) frame.push_back(static_cast<std::uint8_t>(size >> shift));
  frame.insert(frame.end(), payload.begin(), payload.end());
  return frame;
}

std::size_t length(std::span<const std::uint8_t> header) {
  if (header.size() != headerSize) throw BrowserProtocolError(BrowserProtocolError::malformed);
  const std::uint32_t size = static_cast<std::uint32_t>(header[0]) | static_cast<std::uint32_t>(header[1]) << 8 |
                             static_cast<std::uint32_t>(header[2]) << 16 | static_cast<std::uint32_t>(header[3]) << 24;
  if (size == 0 || size > maximum) throw BrowserProtocolError(BrowserProtocolError::oversized);
  return size;
}

}  // namespace kadrel::NativeFrame
