/*
 * Checks imageFrame, which places a picture of a given size on a screen rectangle for a scaling
 * mode, and sourceRect, which maps a region of the screen back to the part of the picture shown
 * there. Each test runs a table of cases against an exact optional Rect, where absence means the
 * input is refused.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>

#include "kadrel/WallpaperPlacement.hpp"

namespace kadrel::WallpaperPlacement {
namespace {

const Rect kScreen{0, 0, 1920, 1080};
constexpr double kInfinity = std::numeric_limits<double>::infinity();
constexpr double kNan = std::numeric_limits<double>::quiet_NaN();

// Mode 1 stretches the picture onto the screen. Mode 2 keeps its size and centres it. Mode 3
// scales it evenly and centres it, fitting inside the screen unless clipping is allowed, in which
// case it fills the screen. For 1000 x 1000 on 1920 x 1080 the fitting factor is min(1.92, 1.08) =
// 1.08, which gives width 1080 at x = (1920 - 1080) / 2 = 420. With no mode, the frames equal
// those of mode 3.
TEST(WallpaperPlacement, FramePerModeAndClipping) {
  struct Case {
    double width;
    double height;
    Rect screen;
    std::optional<std::int64_t> scaling;
    bool allowClipping;
    std::optional<Rect> frame;
  };
  // Frames are placed relative to the screen's origin: on the screen at x = -1920, mode 3 gives
  // 420 - 1920 = -1500. In mode 2, 4000 x 3000 centres at (1920 - 4000) / 2 = -1040.
  const Case cases[] = {
      {3840, 2160, kScreen, {}, false, Rect{0, 0, 1920, 1080}},
      {3840, 2160, kScreen, {}, true, Rect{0, 0, 1920, 1080}},
      {1000, 1000, kScreen, 3, false, Rect{420, 0, 1080, 1080}},  // factor 1.08
      {1000, 1000, kScreen, 3, true, Rect{0, -420, 1920, 1920}},  // factor 1.92
      {1000, 1000, kScreen, {}, true, Rect{0, -420, 1920, 1920}},
      {4000, 3000, kScreen, 2, false, Rect{-1040, -960, 4000, 3000}},
      {4000, 3000, kScreen, 2, true, Rect{-1040, -960, 4000, 3000}},
      {7, 3, kScreen, 1, false, kScreen},
      {4000, 3000, {100, -50, 1920, 1080}, 1, true, Rect{100, -50, 1920, 1080}},
      {1000, 1000, {-1920, 200, 1920, 1080}, 3, false, Rect{-1500, 200, 1080, 1080}},
      {1000, 1000, kScreen, 0, false, std::nullopt},
      {1000, 1000, kScreen, 4, false, std::nullopt},
      {1000, 1000, kScreen, -1, true, std::nullopt},
      {0, 1000, kScreen, {}, false, std::nullopt},
      {1000, -1, kScreen, {}, false, std::nullopt},
      {kInfinity, 1000, kScreen, 2, false, std::nullopt},
      {1000, kNan, kScreen, 1, false, std::nullopt},
      {1000, 1000, {0, 0, 0, 1080}, 1, false, std::nullopt},
      {1e-320, 1000, kScreen, {}, true, std::nullopt},  // the factor overflows: no valid frame
  };
  for (const Case& c : cases) {
    EXPECT_EQ(imageFrame(c.width, c.height, c.screen, c.scaling, c.allowClipping), c.frame)
        << c.width << " x " << c.height << " mode " << c.scaling.value_or(-99) << " clip " << c.allowClipping;
  }
}

// With clipping, the 1920 x 1920 frame at y = -420 shows its rows 420 to 1500 on screen. Scaled by
// 1000 / 1920, these become picture rows 218.75 to 781.25, a height of 562.5. A region is cut to
// both the screen and the frame, and a cut with no area gives nothing.
TEST(WallpaperPlacement, SourceRectIsTheVisiblePartInPictureCoordinates) {
  struct Case {
    Rect region;
    double width;
    double height;
    std::optional<std::int64_t> scaling;
    bool allowClipping;
    std::optional<Rect> source;
  };
  const Case cases[] = {
      {kScreen, 1000, 1000, 3, true, Rect{0, 218.75, 1000, 562.5}},
      {kScreen, 1000, 1000, 3, false, Rect{0, 0, 1000, 1000}},
      {{0, 0, 960, 540}, 1920, 1080, 1, false, Rect{0, 0, 960, 540}},
      {{960, 540, 4000, 4000}, 1920, 1080, 2, false, Rect{960, 540, 960, 540}},         // clipped to the screen
      {{0, 0, 500, 1080}, 1000, 1000, 3, false, Rect{0, 0, 1000.0 * 80 / 1080, 1000}},  // clipped to the frame
      {{1920, 0, 100, 100}, 1000, 1000, 3, true, std::nullopt},   // touches the screen's edge only
      {{3000, 3000, 10, 10}, 1000, 1000, 3, true, std::nullopt},  // wholly outside
      {{0, 0, 100, 1080}, 1000, 1000, 3, false, std::nullopt},    // beside the fitted frame
      {{0, 0, 0, 10}, 1000, 1000, 3, true, std::nullopt},
      {kScreen, 1000, 1000, 0, true, std::nullopt},
      {kScreen, 1000, 1000, 4, true, std::nullopt},
      {kScreen, 1000, 1000, -1, true, std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(sourceRect(c.region, c.width, c.height, kScreen, c.scaling, c.allowClipping), c.source)
        << c.region.x << "," << c.region.y << " " << c.region.width << "x" << c.region.height << " mode "
        << c.scaling.value_or(-99);
  }
}

}  // namespace
}  // namespace kadrel::WallpaperPlacement
