#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace kadrel {

// The 4-byte framing of native messages: an unsigned 32-bit little-endian
// payload length L (1 <= L <= maximum) followed by L bytes of JSON. The same
// framing runs on the host's standard input and output and on the browser
// socket, so a frame passes from one side to the other unchanged.
namespace NativeFrame {

inline constexpr std::size_t maximum = 1'048'576;
inline constexpr std::size_t headerSize = 4;

// Header followed by payload. Throws BrowserProtocolError(oversized) when the
// payload is empty or longer than `maximum`.
std::vector<std::uint8_t> encode(std::span<const std::uint8_t> payload);

// The header of a frame of `length` payload bytes, for writers that send the
// payload from where it lies. Throws BrowserProtocolError(oversized) when
// `length` is 0 or above `maximum`.
std::array<std::uint8_t, headerSize> header(std::size_t length);

// The payload length a header announces. Throws BrowserProtocolError:
// `malformed` when the header is not exactly 4 bytes, `oversized` when L is 0
// or above `maximum`.
std::size_t length(std::span<const std::uint8_t> header);

}  // namespace NativeFrame

// The bytes of a text, for the byte-oriented frame and socket calls.
inline std::span<const std::uint8_t> asBytes(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

}  // namespace kadrel
