#pragma once

// Converting one 8-bit colour channel between straight alpha (Raster, Bitmap,
// PNG files) and premultiplied alpha (X's 32-bit visuals, Cairo's ARGB32),
// rounded to the nearest value. Inline: callers convert every pixel.

#include <algorithm>
#include <cstdint>

namespace kadrel::image {

// `channel` × `alpha` / 255.
constexpr std::uint8_t premultiplied(std::uint8_t channel, std::uint8_t alpha) {
  return static_cast<std::uint8_t>((unsigned{channel} * alpha + 127) / 255);
}

// `channel` × 255 / `alpha`: 0 for a transparent pixel, and at most 255 for a
// channel above its alpha, which premultiplied colour cannot hold but a
// window's pixels may.
constexpr std::uint8_t straight(std::uint8_t channel, std::uint8_t alpha) {
  if (alpha == 0) return 0;
  return static_cast<std::uint8_t>(std::min(255u, (unsigned{channel} * 255 + alpha / 2u) / alpha));
}

}  // namespace kadrel::image
