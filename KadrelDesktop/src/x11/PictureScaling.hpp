#pragma once
// Resizing pictures: the size a window picture takes under a limit, and a
// resampler that averages the covered area when shrinking (no aliasing in
// text and thin lines) and interpolates linearly when enlarging. Colours are
// weighted by alpha, so transparent pixels do not darken their neighbours.
// Pure, no X calls.

#include <cstdint>
#include <optional>

#include <kadrel/Bitmap.hpp>

namespace kadrel::desktop::x11 {

struct PixelSize {
  std::int64_t width = 0;
  std::int64_t height = 0;

  friend bool operator==(const PixelSize&, const PixelSize&) = default;
};

// The size of a `width` x `height` picture shrunk, aspect kept, so that its
// longer side is at most `longestSide`; never enlarged, each side at least 1.
// Nothing when any argument is below 1.
std::optional<PixelSize> pictureSize(std::int64_t width, std::int64_t height, std::int64_t longestSide);

// A part of a picture, in its pixels.
struct PixelRegion {
  std::int64_t x = 0;
  std::int64_t y = 0;
  std::int64_t width = 0;
  std::int64_t height = 0;

  friend bool operator==(const PixelRegion&, const PixelRegion&) = default;
};

// `source` resampled to `size`, or only the part `region` of that result
// (which must lie inside it). `source` must be a well-formed bitmap
// (width, height >= 1 and width x height x 4 bytes); throws
// std::invalid_argument otherwise, or for a region outside the result.
Bitmap resample(const Bitmap& source, PixelSize size);
Bitmap resample(const Bitmap& source, PixelSize size, const PixelRegion& region);

}  // namespace kadrel::desktop::x11
