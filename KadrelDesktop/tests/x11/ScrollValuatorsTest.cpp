// XInput 2 smooth-scroll valuators turned into the strip's scroll movements.
#include <gtest/gtest.h>

#include <cmath>

#include "x11/ScrollValuators.hpp"

namespace kadrel::desktop::x11 {
namespace {

TEST(ScrollValuators, RunningTotalsBecomeMovementsInPixelsAsTheFingersMoved) {
  ScrollValuators valuators;
  // A touchpad as libinput describes it: valuators 2 (horizontal) and 3.
  valuators.describe(11, {{2, true, 15}, {3, false, 15}}, false);
  // The first motion only sets the totals; position valuators are not scroll.
  EXPECT_EQ(valuators.motion(11, {{0, 500}, {2, 1000}, {3, 40}}, 1.0), std::nullopt);
  const std::optional<OverlayEvent> left = valuators.motion(11, {{0, 510}, {2, 992}, {3, 41}}, 1.008);
  ASSERT_TRUE(left);
  EXPECT_EQ(*left, (OverlayEvent{.kind = OverlayEvent::scroll, .dx = -8, .dy = 1, .inverted = true, .time = 1.008}));
  // Only a position moved: no scroll.
  EXPECT_EQ(valuators.motion(11, {{0, 600}}, 1.016), std::nullopt);
  // Other devices and unreadable values count for nothing.
  EXPECT_EQ(valuators.motion(12, {{2, 0}}, 1.02), std::nullopt);
  EXPECT_EQ(valuators.motion(11, {{2, std::nan("")}}, 1.03), std::nullopt);

  // A wheel's increment of 1 scales to 15 pixels; natural scrolling runs
  // against the fingers; describing again starts the totals afresh.
  valuators.describe(11, {{2, true, 1}}, true);
  EXPECT_EQ(valuators.motion(11, {{2, 3}}, 2.0), std::nullopt);
  const std::optional<OverlayEvent> natural = valuators.motion(11, {{2, 4}}, 2.01);
  ASSERT_TRUE(natural);
  EXPECT_EQ(natural->dx, 15);
  EXPECT_FALSE(natural->inverted);
}

}  // namespace
}  // namespace kadrel::desktop::x11
