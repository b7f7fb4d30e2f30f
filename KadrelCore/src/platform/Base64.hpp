#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace kadrel::platform {

// Decodes standard Base64 (the RFC 4648 alphabet with "+" and "/") strictly:
// the length is a multiple of 4, "=" pads only the last group, the bits the
// padding leaves over are zero, and no other character (no space, no line
// break) is skipped. Nothing when `text` is not such Base64; the empty text
// decodes to no bytes.
std::optional<std::vector<std::uint8_t>> decodeBase64(std::string_view text);

}  // namespace kadrel::platform
