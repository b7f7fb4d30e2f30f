/*
 * Tests the picture-scaling code on small hand-built bitmaps of four bytes per pixel, stored row
 * by row. pictureSize fits a size within a longest side. resample shrinks by averaging the covered
 * area, weights colour by alpha, enlarges by interpolation and can produce one region of the
 * scaled picture. Malformed input throws invalid_argument. The helpers build a bitmap of one
 * colour and read back a single pixel.
 */
#include "x11/PictureScaling.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <stdexcept>

namespace kadrel::desktop::x11 {
namespace {

// Appends one 4-byte colour per pixel, so pixels ends with width*height*4 bytes.
Bitmap filled(std::int64_t width, std::int64_t height, std::array<std::uint8_t, 4> colour) {
  Bitmap bitmap{width, height, {}};
  for (std::int64_t i = 0; i < width * height; ++i)
    bitmap.pixels.insert(bitmap.pixels.end(), colour.begin(), colour.end());
  return bitmap;
}

std::array<std::uint8_t, 4> pixel(const Bitmap& bitmap, std::int64_t x, std::int64_t y) {
  // Pixel (x, y) starts at byte (y*width+x)*4; nothing checks the bounds.
  const auto* p = &bitmap.pixels[static_cast<std::size_t>((y * bitmap.width + x) * 4)];
  return {p[0], p[1], p[2], p[3]};
}

TEST(PictureScaling, PictureSizeShrinksToTheLongestSideAndNeverEnlarges) {
  struct Case {
    std::int64_t width, height, longest;
    std::optional<PixelSize> size;
  };
  // 1920x1080 scales by 512/1920, which makes the height 288. 4000x3 would give 0.384 rows and is
  // held at 1. 1000x999 gives 511.488, which becomes 511. A zero side or a zero limit yields no
  // size.
  const Case cases[] = {
      {1920, 1080, 512, PixelSize{512, 288}},
      {1080, 1920, 512, PixelSize{288, 512}},
      {512, 512, 512, PixelSize{512, 512}},
      {300, 200, 512, PixelSize{300, 200}},
      {4000, 3, 512, PixelSize{512, 1}},  // a sliver keeps one row
      {1000, 999, 512, PixelSize{512, 511}},
      {0, 100, 512, std::nullopt},
      {100, 100, 0, std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(pictureSize(c.width, c.height, c.longest), c.size) << c.width << "x" << c.height << " <= " << c.longest;
  }
}

TEST(PictureScaling, ShrinkingAveragesTheCoveredArea) {
  // Black and white columns: point sampling would give one of them; the
  // area average gives grey.
  Bitmap stripes{4, 2, {}};
  // Within each row the pixels alternate black and white, so each half-size pixel covers one of
  // each: 127.5, which comes out as 128.
  for (int i = 0; i < 8; ++i) {
    const std::uint8_t v = i % 2 == 0 ? 0 : 255;
    stripes.pixels.insert(stripes.pixels.end(), {v, v, v, 255});
  }
  const Bitmap half = resample(stripes, {2, 1});
  EXPECT_EQ(pixel(half, 0, 0), (std::array<std::uint8_t, 4>{128, 128, 128, 255}));
  EXPECT_EQ(pixel(half, 1, 0), (std::array<std::uint8_t, 4>{128, 128, 128, 255}));

  // A 3-to-2 shrink weighs the shared middle column half to each side.
  const Bitmap row{3, 1, {0, 0, 0, 255, 90, 90, 90, 255, 255, 255, 255, 255}};
  // Each output pixel covers 1.5 source columns.
  const Bitmap two = resample(row, {2, 1});
  EXPECT_EQ(pixel(two, 0, 0)[0], 30);   // (0 + 0.5 * 90) / 1.5
  EXPECT_EQ(pixel(two, 1, 0)[0], 200);  // (0.5 * 90 + 255) / 1.5
}

// Opaque pictures shrink on a path of their own (integers, no alpha
// weighting); the same pixels with a uniform alpha take the general one, and
// both must give the same colours, to the rounding of one step.
TEST(PictureScaling, OpaquePicturesShrinkAsTranslucentOnesDo) {
  struct Case {
    std::int64_t width, height;
    PixelSize size;
    PixelRegion region;
  };
  const Case cases[] = {
      {800, 600, {512, 384}, {0, 0, 512, 384}},  // a window picture
      {13, 7, {5, 3}, {0, 0, 5, 3}},
      {13, 7, {13, 2}, {0, 0, 13, 2}},  // one axis kept
      {1920, 1080, {512, 288}, {100, 50, 300, 200}},
  };
  for (const Case& c : cases) {
    Bitmap opaque{c.width, c.height, {}};
    // A fixed-seed linear congruential generator gives the same colours on every run; blue is the
    // low byte of the pixel index.
    std::uint32_t state = 7;
    for (std::int64_t i = 0; i < c.width * c.height; ++i) {
      state = state * 1664525u + 1013904223u;
      opaque.pixels.insert(opaque.pixels.end(),
                           {static_cast<std::uint8_t>(state >> 24), static_cast<std::uint8_t>(state >> 16),
                            static_cast<std::uint8_t>(i), 255});
    }
    Bitmap translucent = opaque;
    // A uniform alpha of 200 sends the copy down the general path; a constant weight cancels out
    // of the average, so the colours should match.
    for (std::size_t i = 3; i < translucent.pixels.size(); i += 4) translucent.pixels[i] = 200;
    const Bitmap fast = resample(opaque, c.size, c.region);
    const Bitmap general = resample(translucent, c.size, c.region);
    ASSERT_EQ(fast.pixels.size(), general.pixels.size());
    int worst = 0;
    for (std::size_t i = 0; i < fast.pixels.size(); ++i) {
      if (i % 4 == 3) {
        // The opaque path must keep every alpha at 255.
        ASSERT_EQ(fast.pixels[i], 255);
        continue;
      }
      worst = std::max(worst, std::abs(fast.pixels[i] - general.pixels[i]));
    }
    EXPECT_LE(worst, 1) << c.width << "x" << c.height << " to " << c.size.width << "x" << c.size.height;
  }
}

TEST(PictureScaling, TransparentPixelsDoNotDarkenTheirNeighbours) {
  const Bitmap half{2, 1, {255, 0, 0, 255, 0, 0, 0, 0}};
  // Colour is weighted by alpha, so the transparent black adds no darkness and red stays 255.
  // Alpha averages 255 and 0 to 128.
  EXPECT_EQ(pixel(resample(half, {1, 1}), 0, 0), (std::array<std::uint8_t, 4>{255, 0, 0, 128}));
}

TEST(PictureScaling, EnlargingInterpolatesAndARegionIsThatPartOfTheWhole) {
  const Bitmap ramp{2, 1, {0, 0, 0, 255, 200, 200, 200, 255}};
  // Output centres map to source x (x+0.5)*2/4-0.5, which gives -0.25, 0.25, 0.75 and 1.25.
  // Clamped and interpolated between 0 and 200, that is 0, 50, 150 and 200.
  const Bitmap wide = resample(ramp, {4, 2});
  std::vector<int> reds;
  for (int x = 0; x < 4; ++x) reds.push_back(pixel(wide, x, 1)[0]);
  EXPECT_EQ(reds, (std::vector<int>{0, 50, 150, 200}));

  Bitmap source{7, 5, {}};
  for (int i = 0; i < 35; ++i) {
    source.pixels.insert(source.pixels.end(), {static_cast<std::uint8_t>(i * 7), static_cast<std::uint8_t>(255 - i * 3),
                                               static_cast<std::uint8_t>(i * i % 256), 255});
  }
  for (const PixelSize size : {PixelSize{3, 2}, PixelSize{17, 11}}) {
    const Bitmap whole = resample(source, size);
    // The region starts at (1, 1), is one row high and is two columns narrower than the whole, so
    // each of its pixels must equal the whole picture's pixel one step right and one step down.
    const Bitmap part = resample(source, size, {1, 1, size.width - 2, 1});
    for (std::int64_t x = 0; x < part.width; ++x) EXPECT_EQ(pixel(part, x, 0), pixel(whole, x + 1, 1));
  }
}

TEST(PictureScaling, MalformedInputIsRefused) {
  // A 2x2 bitmap needs 16 bytes; this one has 15.
  EXPECT_THROW(resample(Bitmap{2, 2, std::vector<std::uint8_t>(15)}, {1, 1}), std::invalid_argument);
  EXPECT_THROW(resample(Bitmap{0, 0, {}}, {1, 1}), std::invalid_argument);
  // A 2^40 by 2^40 bitmap has a pixel count too large to hold.
  EXPECT_THROW(resample(Bitmap{std::int64_t{1} << 40, std::int64_t{1} << 40, {}}, {1, 1}), std::invalid_argument);
  // The region starts at x 1 and is 2 wide, so it runs past the target width of 2.
  EXPECT_THROW(resample(filled(2, 2, {1, 2, 3, 255}), {2, 2}, {1, 1, 2, 1}), std::invalid_argument);
  EXPECT_THROW(resample(filled(2, 2, {1, 2, 3, 255}), {0, 2}), std::invalid_argument);
}

}  // namespace
}  // namespace kadrel::desktop::x11
