/*
 * Tests WindowMotion::frame, which eases a window's rectangle from one frame to another by
 * progress. It also tests its refusal of bad input and its timing constants.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <vector>

#include "kadrel/WindowMotion.hpp"

namespace kadrel {
namespace {

// The eased fraction is 1 - (1 - p)^3: at 0.25 it is 1 - 0.421875 = 0.578125, which moves x and
// width by 57.8125. Progress at or below 0, including -0, gives from; progress of 1 or more gives
// to.
TEST(WindowMotion, FrameEasesOutBetweenExactEnds) {
  const Rect from{0, 0, 100, 100};
  const Rect to{100, 0, 200, 100};
  struct Case {
    double progress;
    Rect expected;
  };
  for (const Case& c : std::vector<Case>{
           {0.5, {87.5, 0, 187.5, 100}},  // 1 - 0.5^3 = 0.875 of the way
           {0.25, {57.8125, 0, 157.8125, 100}},
           {-0.3, from},
           {-0.0, from},
           {0, from},
           {1, to},
           {7, to},
       }) {
    EXPECT_EQ(WindowMotion::frame(from, to, c.progress), c.expected) << c.progress;
  }
  // Ends are given back untouched, not recomputed.
  const Rect odd{0.1, 0.2, 0.3, 0.7};
  EXPECT_EQ(WindowMotion::frame(from, odd, 1), odd);
}

// Non-finite progress, a rectangle with zero or negative size, a NaN coordinate, or a distance
// that overflows to infinity each give nothing.
TEST(WindowMotion, FrameIsAbsentForBadInput) {
  const double nan = std::nan("");
  const double inf = std::numeric_limits<double>::infinity();
  const Rect good{0, 0, 100, 100};
  struct Case {
    Rect from, to;
    double progress;
  };
  for (const Case& c : std::vector<Case>{
           {good, good, nan},
           {good, good, inf},
           {good, good, -inf},
           {{0, 0, 0, 100}, good, 0},
           {good, {0, 0, 100, -1}, 1},
           {good, {nan, 0, 100, 100}, 0.5},
           {{-1e308, 0, 100, 100}, {1e308, 0, 100, 100}, 0.5},  // the distance overflows
       }) {
    EXPECT_EQ(WindowMotion::frame(c.from, c.to, c.progress), std::nullopt)
        << c.from.x << " " << c.to.x << " " << c.progress;
  }
}

TEST(WindowMotion, TimingConstants) {
  EXPECT_EQ(WindowMotion::duration, 0.28);
  EXPECT_EQ(WindowMotion::maximumFrames, 14);
}

}  // namespace
}  // namespace kadrel
