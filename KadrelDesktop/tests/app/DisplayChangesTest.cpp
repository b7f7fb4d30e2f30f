#include <gtest/gtest.h>

#include "app/DisplayChanges.hpp"

namespace kadrel::desktop {
namespace {

using namespace std::chrono_literals;
using Clock = DisplayChanges::Clock;

Display display(double width, double usableHeight) {
  return Display{"DP-1", "Monitor", Rect{0, 0, width, 1080}, Rect{0, 0, width, usableHeight}};
}

// A change of monitors, then the window manager's new usable area a moment
// later: the displays count as settled a quiet second after the last of them.
TEST(DisplayChanges, SettleAQuietSecondAfterTheLastChange) {
  const Clock::time_point start = Clock::now();
  DisplayChanges changes;
  changes.start({display(1920, 1055)});
  EXPECT_EQ(changes.untilSettled(start), Clock::duration::zero());  // the displays at start are no change
  EXPECT_FALSE(changes.look({display(1920, 1055)}, start));

  EXPECT_TRUE(changes.look({display(1280, 1055)}, start));
  EXPECT_EQ(changes.untilSettled(start + 300ms), 700ms);
  EXPECT_TRUE(changes.look({display(1280, 695)}, start + 700ms));   // the panel moved
  EXPECT_FALSE(changes.look({display(1280, 695)}, start + 900ms));  // the same again is no change
  EXPECT_EQ(changes.untilSettled(start + 900ms), 800ms);
  EXPECT_EQ(changes.untilSettled(start + 1700ms), Clock::duration::zero());
  EXPECT_EQ(changes.untilSettled(start + 5s), Clock::duration::zero());
}

}  // namespace
}  // namespace kadrel::desktop
