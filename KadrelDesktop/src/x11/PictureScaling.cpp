#include "x11/PictureScaling.hpp"

#include <algorithm>
#include <cmath>
#include <map>
#include <stdexcept>
#include <vector>

namespace kadrel::desktop::x11 {
namespace {

// The source pixels one output pixel draws from along one axis, and how much.
struct Taps {
  std::int64_t first = 0;
  std::vector<float> weights;  // normalised to a sum of 1
};

Taps tapsFor(std::int64_t output, std::int64_t sourceLength, std::int64_t outputLength) {
  Taps taps;
  const double scale = static_cast<double>(sourceLength) / static_cast<double>(outputLength);
  if (scale >= 1) {
    // Shrinking: the output pixel covers [start, end) of the source.
    const double start = static_cast<double>(output) * scale;
    const double end = std::min(static_cast<double>(sourceLength), start + scale);
    taps.first = static_cast<std::int64_t>(std::floor(start));
    for (auto j = taps.first; static_cast<double>(j) < end; ++j) {
      const double covered = std::min(end, static_cast<double>(j + 1)) - std::max(start, static_cast<double>(j));
      taps.weights.push_back(static_cast<float>(covered / scale));
    }
  } else {
    // Enlarging: linear between the two nearest source centres.
    const double centre = (static_cast<double>(output) + 0.5) * scale - 0.5;
    const auto left = static_cast<std::int64_t>(std::floor(centre));
    const double t = centre - static_cast<double>(left);
    const std::int64_t a = std::clamp<std::int64_t>(left, 0, sourceLength - 1);
    const std::int64_t b = std::clamp<std::int64_t>(left + 1, 0, sourceLength - 1);
    taps.first = a;
    taps.weights = {static_cast<float>(1 - t)};
    if (b != a) {
      taps.weights.push_back(static_cast<float>(t));
    } else {
      taps.weights.front() = 1;
    }
  }
  float sum = 0;
  for (float weight : taps.weights) sum += weight;
  for (float& weight : taps.weights) weight /= sum;
  return taps;
}

// Taps in fixed point, for opaque pictures shrunk: weights summing to
// exactly kOne, so that sums over a row and then a column stay within 32 bits.
constexpr std::uint32_t kOne = 1u << 12;

struct FixedTaps {
  std::int64_t first = 0;
  std::vector<std::uint32_t> weights;
};

FixedTaps fixedTapsFor(std::int64_t output, std::int64_t sourceLength, std::int64_t outputLength) {
  const Taps taps = tapsFor(output, sourceLength, outputLength);
  FixedTaps fixed{taps.first, {}};
  std::uint32_t sum = 0;
  std::size_t heaviest = 0;
  for (std::size_t k = 0; k < taps.weights.size(); ++k) {
    fixed.weights.push_back(static_cast<std::uint32_t>(std::lround(taps.weights[k] * static_cast<float>(kOne))));
    sum += fixed.weights.back();
    if (fixed.weights[k] > fixed.weights[heaviest]) heaviest = k;
  }
  fixed.weights[heaviest] = fixed.weights[heaviest] + kOne - sum;
  return fixed;
}

bool isOpaque(const Bitmap& bitmap) {
  for (std::size_t i = 3; i < bitmap.pixels.size(); i += 4) {
    if (bitmap.pixels[i] != 0xFF) return false;
  }
  return true;
}

// resample for an opaque picture made no larger, in integers: alpha needs no
// weighting, and a window picture (the common case) shrinks several times
// faster than in floating point. Rounds as the general path does (half up).
Bitmap shrinkOpaque(const Bitmap& source, PixelSize size, const PixelRegion& region) {
  std::vector<FixedTaps> columns;
  for (auto x = region.x; x < region.x + region.width; ++x) {
    columns.push_back(fixedTapsFor(x, source.width, size.width));
  }
  const auto width = static_cast<std::size_t>(region.width);
  // One source row shrunk across, three sums a pixel of at most 255 * kOne.
  const auto across = [&](std::int64_t y, std::vector<std::uint32_t>& out) {
    const std::uint8_t* line = source.pixels.data() + y * source.width * 4;
    for (std::size_t i = 0; i < width; ++i) {
      std::uint32_t r = 0;
      std::uint32_t g = 0;
      std::uint32_t b = 0;
      const std::uint8_t* in = line + columns[i].first * 4;
      for (const std::uint32_t weight : columns[i].weights) {
        r += in[0] * weight;
        g += in[1] * weight;
        b += in[2] * weight;
        in += 4;
      }
      out[i * 3] = r;
      out[i * 3 + 1] = g;
      out[i * 3 + 2] = b;
    }
  };

  Bitmap result{region.width, region.height,
                std::vector<std::uint8_t>(width * static_cast<std::size_t>(region.height) * 4)};
  // Shrinking, neighbouring output rows share at most one source row: the
  // last one is kept.
  std::vector<std::uint32_t> kept(width * 3);
  std::int64_t keptRow = -1;
  std::vector<std::uint32_t> row(width * 3);
  std::vector<std::uint32_t> sum(width * 3);
  for (auto y = region.y; y < region.y + region.height; ++y) {
    const FixedTaps taps = fixedTapsFor(y, source.height, size.height);
    std::fill(sum.begin(), sum.end(), 0u);
    for (std::size_t k = 0; k < taps.weights.size(); ++k) {
      const std::int64_t at = taps.first + static_cast<std::int64_t>(k);
      if (at != keptRow) {
        across(at, row);
        if (k + 1 == taps.weights.size()) {
          kept.swap(row);
          keptRow = at;
        }
      }
      const std::vector<std::uint32_t>& in = at == keptRow ? kept : row;
      for (std::size_t i = 0; i < sum.size(); ++i) sum[i] += in[i] * taps.weights[k];
    }
    std::uint8_t* out = result.pixels.data() + (y - region.y) * region.width * 4;
    for (std::size_t i = 0; i < width; ++i) {
      for (std::size_t c = 0; c < 3; ++c) {
        out[i * 4 + c] = static_cast<std::uint8_t>((sum[i * 3 + c] + (kOne * kOne / 2)) / (kOne * kOne));
      }
      out[i * 4 + 3] = 0xFF;
    }
  }
  return result;
}

void checkBitmap(const Bitmap& bitmap) {
  // The size limit keeps width x height x 4 from overflowing.
  constexpr std::int64_t kLongest = std::int64_t{1} << 24;
  if (bitmap.width < 1 || bitmap.height < 1 || bitmap.width > kLongest || bitmap.height > kLongest ||
      bitmap.pixels.size() != static_cast<std::size_t>(bitmap.width * bitmap.height * Bitmap::kBytesPerPixel)) {
    throw std::invalid_argument("resample: the picture's pixels do not match its size");
  }
}

}  // namespace

std::optional<PixelSize> pictureSize(std::int64_t width, std::int64_t height, std::int64_t longestSide) {
  if (width < 1 || height < 1 || longestSide < 1) return std::nullopt;
  const std::int64_t longer = std::max(width, height);
  if (longer <= longestSide) return PixelSize{width, height};
  const double scale = static_cast<double>(longestSide) / static_cast<double>(longer);
  const auto side = [&](std::int64_t length) {
    return std::clamp<std::int64_t>(std::llround(static_cast<double>(length) * scale), 1, longestSide);
  };
  return PixelSize{side(width), side(height)};
}

Bitmap resample(const Bitmap& source, PixelSize size) {
  return resample(source, size, {0, 0, size.width, size.height});
}

Bitmap resample(const Bitmap& source, PixelSize size, const PixelRegion& region) {
  checkBitmap(source);
  if (size.width < 1 || size.height < 1 || region.x < 0 || region.y < 0 || region.width < 1 || region.height < 1 ||
      region.x + region.width > size.width || region.y + region.height > size.height) {
    throw std::invalid_argument("resample: the region lies outside the resampled picture");
  }
  if (size.width <= source.width && size.height <= source.height && isOpaque(source)) {
    return shrinkOpaque(source, size, region);
  }

  std::vector<Taps> columns;
  for (auto x = region.x; x < region.x + region.width; ++x) columns.push_back(tapsFor(x, source.width, size.width));

  // Source rows resampled horizontally, premultiplied, kept while later
  // output rows still need them: memory stays a few rows, not a whole image.
  std::map<std::int64_t, std::vector<float>> rows;
  const auto row = [&](std::int64_t y) -> const std::vector<float>& {
    auto [it, inserted] = rows.try_emplace(y);
    if (inserted) {
      std::vector<float>& out = it->second;
      out.assign(static_cast<std::size_t>(region.width) * 4, 0.0f);
      const std::uint8_t* line = source.pixels.data() + y * source.width * 4;
      for (std::size_t i = 0; i < columns.size(); ++i) {
        float* pixel = &out[i * 4];
        for (std::size_t k = 0; k < columns[i].weights.size(); ++k) {
          const std::uint8_t* in = line + (columns[i].first + static_cast<std::int64_t>(k)) * 4;
          const float alpha = static_cast<float>(in[3]) * columns[i].weights[k];
          pixel[0] += static_cast<float>(in[0]) * alpha;
          pixel[1] += static_cast<float>(in[1]) * alpha;
          pixel[2] += static_cast<float>(in[2]) * alpha;
          pixel[3] += alpha;
        }
      }
    }
    return it->second;
  };

  Bitmap result{
      region.width, region.height,
      std::vector<std::uint8_t>(static_cast<std::size_t>(region.width) * static_cast<std::size_t>(region.height) * 4)};
  std::vector<float> sum(static_cast<std::size_t>(region.width) * 4);
  for (auto y = region.y; y < region.y + region.height; ++y) {
    const Taps taps = tapsFor(y, source.height, size.height);
    rows.erase(rows.begin(), rows.lower_bound(taps.first));
    std::fill(sum.begin(), sum.end(), 0.0f);
    for (std::size_t k = 0; k < taps.weights.size(); ++k) {
      const std::vector<float>& in = row(taps.first + static_cast<std::int64_t>(k));
      for (std::size_t i = 0; i < sum.size(); ++i) sum[i] += in[i] * taps.weights[k];
    }
    std::uint8_t* out = result.pixels.data() + (y - region.y) * region.width * 4;
    for (std::size_t i = 0; i < sum.size(); i += 4) {
      const float alpha = sum[i + 3];
      // Rounds half up, inline: a library call per channel was most of the
      // time spent here.
      const auto channel = [](float value) {
        return static_cast<std::uint8_t>(std::clamp(value, 0.0f, 255.0f) + 0.5f);
      };
      if (alpha > 0) {
        const float unweight = 1 / alpha;
        out[i] = channel(sum[i] * unweight);
        out[i + 1] = channel(sum[i + 1] * unweight);
        out[i + 2] = channel(sum[i + 2] * unweight);
      }
      out[i + 3] = channel(alpha);
    }
  }
  return result;
}

}  // namespace kadrel::desktop::x11
