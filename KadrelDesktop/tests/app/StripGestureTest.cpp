// The touchpad's swipes on the scene strip, from recorded movement sequences.
#include <gtest/gtest.h>

#include <vector>

#include "app/StripGesture.hpp"

namespace kadrel::desktop {
namespace {

// `count` movements of (dx, dy), `interval` seconds apart from time 10.
std::vector<OverlayEvent> movements(int count, double dx, double dy, double interval, bool inverted = true) {
  std::vector<OverlayEvent> events;
  for (int i = 0; i < count; ++i) {
    events.push_back(
        {.kind = OverlayEvent::scroll, .dx = dx, .dy = dy, .inverted = inverted, .time = 10 + i * interval});
  }
  return events;
}

std::vector<OverlayEvent> operator+(std::vector<OverlayEvent> a, const std::vector<OverlayEvent>& b) {
  const double after = a.empty() ? 0 : a.back().time;
  for (OverlayEvent event : b) {
    event.time += after - 10 + 0.008;
    a.push_back(event);
  }
  return a;
}

// Feeds `events`, then the fingers leave the pad right after the last;
// gives the cards moved.
int play(const std::vector<OverlayEvent>& events) {
  StripGesture gesture;
  int moved = 0;
  for (const OverlayEvent& event : events) moved += gesture.feed(event);
  return moved + gesture.feed({.kind = OverlayEvent::scrollEnd, .time = events.back().time + 0.004});
}

TEST(StripGesture, RecordedSequencesMoveACardOnlyWhenTheSwipeCounts) {
  struct Case {
    const char* name;
    std::vector<OverlayEvent> events;
    int moved;
  };
  const Case cases[] = {
      // 40 px in 32 ms: short, but fast enough.
      {"fast flick left", movements(5, -8, 0.5, 0.008), 1},
      {"fast flick right", movements(5, 8, -0.5, 0.008), -1},
      // Natural scrolling: the deltas run against the fingers.
      {"fast flick left, natural scrolling", movements(5, 8, 0, 0.008, false), 1},
      // 30 px in half a second: neither far nor fast enough.
      {"slow short drag", movements(10, -3, 0, 0.05), 0},
      // 60 px slowly: far enough.
      {"slow long drag", movements(20, -3, 0, 0.05), 1},
      // Out 70 px, then back to 57: far enough, but pulled back by 13.
      {"pull-back", movements(10, -7, 0, 0.016) + movements(13, 1, 0, 0.05), 0},
      {"slight pull-back", movements(10, -7, 0, 0.016) + movements(5, 1, 0, 0.05), 1},
      {"vertical scroll", movements(10, 1, -8, 0.008), 0},
  };
  for (const Case& c : cases) EXPECT_EQ(play(c.events), c.moved) << c.name;
}

TEST(StripGesture, APauseEndsAGestureWhoseEndIsNeverReported) {
  StripGesture gesture;
  for (const OverlayEvent& event : movements(5, -8, 0, 0.008)) EXPECT_EQ(gesture.feed(event), 0);
  const double last = 10 + 4 * 0.008;
  EXPECT_EQ(gesture.idle(last + 0.1), 0);
  EXPECT_TRUE(gesture.tracking());
  EXPECT_EQ(gesture.idle(last + StripGesture::pause), 1);
  EXPECT_FALSE(gesture.tracking());

  // A new movement after the pause judges the old gesture first.
  for (const OverlayEvent& event : movements(5, 8, 0, 0.008)) gesture.feed(event);
  OverlayEvent later = movements(1, 8, 0, 0)[0];
  later.time = last + 1;
  EXPECT_EQ(gesture.feed(later), -1);
  EXPECT_TRUE(gesture.tracking());
}

}  // namespace
}  // namespace kadrel::desktop
