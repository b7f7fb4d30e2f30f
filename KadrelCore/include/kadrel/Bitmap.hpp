#pragma once

#include <cstdint>
#include <vector>

namespace kadrel {

// A picture in memory: `width` × `height` pixels, rows from top to bottom
// without padding, each pixel four bytes red, green, blue and alpha (sRGB,
// alpha not premultiplied). Values are stored unchecked; an encoder refuses a
// bitmap whose `pixels` do not hold exactly width × height × 4 bytes.
struct Bitmap {
  static constexpr std::int64_t kBytesPerPixel = 4;

  std::int64_t width = 0;
  std::int64_t height = 0;
  std::vector<std::uint8_t> pixels;

  friend bool operator==(const Bitmap&, const Bitmap&) = default;
};

}  // namespace kadrel
