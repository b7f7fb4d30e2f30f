/*
 * Checks the Rect value: which rectangles count as valid, how equality treats signed zero and NaN,
 * its JSON form, clamping into bounds, overlap area and the flip from AppKit's bottom-up
 * coordinates.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "kadrel/Geometry.hpp"

namespace kadrel {
namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
const double kNaN = std::nan("");

TEST(Rect, ValidNeedsFiniteFieldsAndPositiveSize) {
  // A negative origin still counts as valid; each bad case has a non-finite field or a width or
  // height that is not positive.
  EXPECT_TRUE((Rect{-800, 0, 800, 600}.valid()));
  for (const Rect& bad : {Rect{0, 0, 0, 600}, Rect{0, 0, -5, 600}, Rect{0, 0, 800, kNaN}, Rect{kInf, 0, 800, 600},
                          Rect{0, -kInf, 800, 600}, Rect{0, 0, kInf, 600}}) {
    EXPECT_FALSE(bad.valid());
  }
}

TEST(Rect, EqualityIsFieldwiseIeee) {
  EXPECT_EQ((Rect{1, 2, 3, 4}), (Rect{1, 2, 3, 4}));
  // -0.0 and 0.0 compare equal under IEEE rules, and a NaN field makes a rectangle unequal even to
  // itself.
  EXPECT_EQ((Rect{-0.0, 0, 1, 1}), (Rect{0.0, 0, 1, 1}));
  const Rect withNaN{kNaN, 0, 1, 1};
  EXPECT_NE(withNaN, withNaN);
}

TEST(Rect, JsonRoundTripsAndRefusesNonFiniteValues) {
  const Rect rect{-0.5, 1e300, 0.1, 1920};
  EXPECT_EQ(toJson(rect), R"({"x":-0.5,"y":1e+300,"width":0.1,"height":1920})");
  EXPECT_EQ(fromJson<Rect>(toJson(rect)), rect);
  // Keys may come in any order, and an unknown key such as "z" is ignored.
  EXPECT_EQ(fromJson<Rect>(R"({"height":4,"width":3,"y":2,"x":1,"z":0})"), (Rect{1, 2, 3, 4}));
  EXPECT_THROW(fromJson<Rect>(R"({"x":1,"y":2,"width":3})"), JsonError);
  EXPECT_THROW(toJson(Rect{0, 0, kInf, 1}), JsonError);
}

TEST(Rect, ClampedMovesAndShrinksIntoBounds) {
  const Rect bounds{0, 25, 1920, 1055};
  EXPECT_EQ((Rect{0, 0, 3000, 500}.clamped(bounds)), (Rect{0, 25, 1920, 500}));
  // Too far right and down, the rectangle moves back and keeps its size: x = 0 + 1920 - 400 =
  // 1520, y = 25 + 1055 - 300 = 780.
  EXPECT_EQ((Rect{1800, 1000, 400, 300}.clamped(bounds)), (Rect{1520, 780, 400, 300}));
  EXPECT_EQ((Rect{-50, 30, 100, 100}.clamped(bounds)), (Rect{0, 30, 100, 100}));
}

TEST(Rect, IntersectionAreaIsNeverNegative) {
  EXPECT_EQ((Rect{0, 0, 100, 100}.intersectionArea(Rect{100, 0, 50, 50})), 0);
  // The overlap is the 50 × 50 square from (50, 50) to (100, 100), so 2500; edges that only touch,
  // as at x = 100 above, give 0.
  EXPECT_EQ((Rect{0, 0, 100, 100}.intersectionArea(Rect{50, 50, 100, 100})), 2500);
  EXPECT_EQ((Rect{0, 0, 100, 100}.intersectionArea(Rect{500, 500, 10, 10})), 0);
  EXPECT_EQ((Rect{kNaN, 0, 100, 100}.intersectionArea(Rect{0, 0, 10, 10})), 0);
}

TEST(Rect, FromAppKitFlipsTheVerticalAxis) {
  // The new y is the height of the space minus the rectangle's top: 1080 - (0 + 50) = 1030.
  EXPECT_EQ(Rect::fromAppKit(Rect{10, 0, 100, 50}, 1080), (Rect{10, 1030, 100, 50}));
}

}  // namespace
}  // namespace kadrel
