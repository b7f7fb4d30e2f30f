/*
 * Drives the horizontal swipe tracker with offset samples and checks when finish() commits a
 * gesture. The cases pin down the axis lock, the travel threshold near 48 points, how far pulling
 * back cancels a swipe, and how fresh and fast the last measured step must be. They also show that
 * a non-finite sample, finish() and reset() each drop the gesture, so the next one starts clean.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "kadrel/StripSwipe.hpp"

namespace kadrel {
namespace {

// One update: horizontal offset, vertical offset and a timestamp in seconds.
struct Sample {
  double x, y, time;
};

// Feeds the offsets to a fresh tracker and asks whether the gesture counts.
bool counts(const std::vector<Sample>& samples, bool towardLeft, double end) {
  StripSwipe swipe;
  for (const Sample& s : samples) swipe.update(s.x, s.y, s.time);
  // end is the time the gesture finishes, and the age of the last velocity is judged against it.
  return swipe.finish(towardLeft, end);
}

// Samples a second apart measure no velocity, so only travel decides these.
TEST(StripSwipe, AxisLockAndTravelDecide) {
  struct Case {
    const char* name;
    std::vector<Sample> samples;
    bool towardLeft;
    bool counts;
  };
  // Travel of 47 fails. Ending at 48.5 after pulling back from 60 still counts, and ending at 48
  // does not. The locked direction is kept, so a gesture locked rightward cannot count to the
  // left.
  for (const Case& c : std::vector<Case>{
           {"locks horizontally at 10 >= 1.5 x 6.6", {{10, 6.6, 0}, {60, 6.6, 1}}, false, true},
           {"locks vertically at 10 < 1.5 x 7", {{10, 7, 0}, {60, 7, 1}}, false, false},
           {"locks horizontally at 12 = 1.5 x 8", {{12, 8, 0}, {60, 8, 1}}, false, true},
           {"waits until 10 points out", {{9, 0, 0}, {60, 50, 1}}, false, false},
           {"never locks within 9 points", {{9, 0, 0}}, false, false},
           {"leftward 50 counts to the left", {{-10, 0, 0}, {-50, 0, 1}}, true, true},
           {"leftward 50 is no swipe to the right", {{-10, 0, 0}, {-50, 0, 1}}, false, false},
           {"locked rightward, then 50 to the left", {{10, 0, 0}, {-50, 0, 1}}, true, false},
           {"47 points without velocity", {{10, 0, 0}, {47, 0, 1}}, false, false},
           {"pulled back from 60 to 48.5", {{10, 0, 0}, {60, 0, 1}, {48.5, 0, 2}}, false, true},
           {"pulled back from 60 to 48", {{10, 0, 0}, {60, 0, 1}, {48, 0, 2}}, false, false},
       }) {
    // Ending at time 2 leaves any velocity at least a second old.
    EXPECT_EQ(counts(c.samples, c.towardLeft, 2), c.counts) << c.name;
  }
}

TEST(StripSwipe, FreshVelocityCommitsAShortSwipe) {
  // Travel 30 (short of 48); the last step measures 25 / 0.0625 = 400 per second.
  const std::vector<Sample> flick{{10, 0, -0.0625}, {35, 0, 0}};
  struct Case {
    const char* name;
    std::vector<Sample> samples;
    double end;
    bool counts;
  };
  // A velocity 0.12 s old still commits the 30 point flick, and one 0.13 s old does not. A step
  // lasting 0.1875 s measures a velocity (70 / 0.1875 ≈ 373 per second), and one lasting 0.2 s
  // measures none. A sample that moves only vertically keeps the velocity without refreshing its
  // age.
  for (const Case& c : std::vector<Case>{
           {"velocity 0.12 s old", flick, 0.12, true},
           {"velocity 0.13 s old", flick, 0.13, false},
           {"a vertical sample keeps the velocity", {{10, 0, -0.0625}, {35, 0, 0}, {35, 3, 0.1}}, 0.12, true},
           {"a vertical sample is no movement", {{10, 0, -0.0625}, {35, 0, 0}, {35, 3, 0.1}}, 0.13, false},
           {"70 points after 0.1875 s", {{10, 0, -2}, {-30, 0, -0.1875}, {40, 0, 0}}, 0, true},
           {"70 points after 0.2 s measure nothing", {{10, 0, -2}, {-30, 0, -0.2}, {40, 0, 0}}, 0, false},
           // From 40 back to 20 and up to 27 at 448 per second: pulled back 13.
           {"pulled back 13", {{10, 0, 0}, {40, 0, 1}, {20, 0, 2}, {27, 0, 2.015625}}, 2.015625, false},
           {"pulled back 11", {{10, 0, 0}, {40, 0, 1}, {20, 0, 2}, {29, 0, 2.015625}}, 2.015625, true},
           // 1.5625 / 0.015625 = 100 per second back toward the start.
           {"moving back at 100", {{10, 0, 0}, {60, 0, 1}, {58.4375, 0, 1.015625}}, 1.015625, false},
           {"moving back at 96", {{10, 0, 0}, {60, 0, 1}, {58.5, 0, 1.015625}}, 1.015625, true},
       }) {
    EXPECT_EQ(counts(c.samples, false, c.end), c.counts) << c.name;
  }
}

TEST(StripSwipe, NonFiniteSampleEndsTheGesture) {
  const double nan = std::nan("");
  const double inf = std::numeric_limits<double>::infinity();
  // Each bad sample puts a NaN or an infinity into a different one of the three inputs.
  for (const Sample& bad : {Sample{nan, 0, 1}, Sample{-20, inf, 1}, Sample{-20, 0, nan}, Sample{-20, 0, -inf}}) {
    StripSwipe swipe;
    swipe.update(-10, 0, 0);
    swipe.update(-50, 0, 0.5);
    ASSERT_TRUE(swipe.tracking());
    swipe.update(bad.x, bad.y, bad.time);
    EXPECT_FALSE(swipe.tracking());
    // Nothing of the leftward gesture is left to hold back a rightward one.
    swipe.update(10, 0, 2);
    swipe.update(60, 0, 3);
    // Travel of 60 with no fresh velocity commits on travel alone.
    EXPECT_TRUE(swipe.finish(false, 3));
  }
}

TEST(StripSwipe, FinishAndResetEndTheGesture) {
  StripSwipe swipe;
  swipe.add(-10, 0, 0);
  swipe.add(-40, 1, 1);
  EXPECT_TRUE(swipe.tracking());
  EXPECT_TRUE(swipe.finish(true, 1));
  EXPECT_FALSE(swipe.tracking());
  // The first finish() ended the gesture, so a second call with the same arguments reports
  // nothing.
  EXPECT_FALSE(swipe.finish(true, 1));

  swipe.add(-10, 0, 0);
  swipe.add(-40, 0, 1);
  swipe.reset();
  EXPECT_FALSE(swipe.tracking());
  swipe.add(-30, 0, 2);
  // After reset(), a lone sample 30 points out starts a new gesture that is too short to count.
  EXPECT_FALSE(swipe.finish(true, 2));
}

// The physical delta is the negated input unless the inverted flag is set.
TEST(StripSwipe, PhysicalDeltaFollowsTheInvertedFlag) {
  EXPECT_EQ(StripSwipe::physicalDelta(5, false), -5);
  EXPECT_EQ(StripSwipe::physicalDelta(5, true), 5);
}

}  // namespace
}  // namespace kadrel
