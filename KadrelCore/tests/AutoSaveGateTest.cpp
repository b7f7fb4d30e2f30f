/*
 * Tests the decisions AutoSaveGate reaches as window frames are observed over time against a saved
 * layout. Frames equal to the saved ones read as unchanged. A differing layout waits until it has
 * stayed the same for one second and is then saved, and any change restarts that wait. A change to
 * the usable area, the displays or window membership pauses the gate, and nothing re-arms it.
 */
#include <gtest/gtest.h>

#include <limits>
#include <vector>

#include "kadrel/AutoSaveGate.hpp"

namespace kadrel {
namespace {

using Decision = AutoSaveGate::Decision;

// The two displays, each with a full frame and a smaller usable area.
const std::vector<Display> kDisplays{{"1", "Built-in", {0, 0, 1440, 900}, {0, 25, 1440, 875}},
                                     {"2", "Studio", {1440, 0, 2560, 1440}, {1440, 0, 2560, 1415}}};
const std::vector<Rect> kSaved{{10, 40, 800, 600}, {1500, 20, 1000, 700}};
// kMoved differs from kSaved only in the first window's x, by 10 points. kMovedAgain moves it
// another 10.
const std::vector<Rect> kMoved{{20, 40, 800, 600}, {1500, 20, 1000, 700}};
const std::vector<Rect> kMovedAgain{{30, 40, 800, 600}, {1500, 20, 1000, 700}};

// One look at the windows: the frames seen at `time` and the expected answer.
struct Look {
  double time;
  const std::vector<Rect>* current;
  Decision expected;
};

// Every look passes kDisplays, kSaved and available members, so only the current frames and the
// time vary.
void expectLooks(AutoSaveGate& gate, std::initializer_list<Look> looks) {
  for (const Look& look : looks) {
    EXPECT_EQ(gate.observe(kDisplays, kSaved, *look.current, true, Date{look.time}), look.expected)
        << "at t = " << look.time;
  }
}

TEST(AutoSaveGate, SavesALayoutThatStayedTheSameForOneSecond) {
  AutoSaveGate gate(kDisplays);
  // The save comes at exactly 1.0 seconds, so the one-second wait is inclusive. A settled layout
  // keeps answering save afterwards.
  expectLooks(gate, {{0, &kSaved, Decision::unchanged},
                     {0, &kMoved, Decision::waiting},
                     {0.5, &kMoved, Decision::waiting},
                     {1.0, &kMoved, Decision::save},
                     {3.0, &kMoved, Decision::save}});
}

TEST(AutoSaveGate, EveryChangeRestartsTheWait) {
  AutoSaveGate gate(kDisplays);
  // The change at 0.8 restarts the clock: 1.7 is only 0.9 seconds in and still waits, while 1.8
  // reaches the full second.
  expectLooks(gate, {{0, &kMoved, Decision::waiting},
                     {0.8, &kMovedAgain, Decision::waiting},
                     {1.7, &kMovedAgain, Decision::waiting},
                     {1.8, &kMovedAgain, Decision::save}});
}

TEST(AutoSaveGate, ReturningToTheSavedLayoutForgetsThePendingOne) {
  AutoSaveGate gate(kDisplays);
  // Going back to the saved frames drops the pending layout. The same move at 5 starts a fresh
  // wait that saves at 6, not immediately.
  expectLooks(gate, {{0, &kMoved, Decision::waiting},
                     {0.5, &kSaved, Decision::unchanged},
                     {5, &kMoved, Decision::waiting},
                     {5.9, &kMoved, Decision::waiting},
                     {6, &kMoved, Decision::save}});
}

TEST(AutoSaveGate, AClockRunningBackwardsKeepsWaiting) {
  AutoSaveGate gate(kDisplays);
  // A time earlier than the first look must not count as elapsed time.
  expectLooks(gate, {{10, &kMoved, Decision::waiting}, {5, &kMoved, Decision::waiting}});
}

TEST(AutoSaveGate, AFrameHoldingNaNNeverSettles) {
  // NaN never compares equal, so these frames never count as unchanged from one look to the next.
  const std::vector<Rect> withNaN{{std::numeric_limits<double>::quiet_NaN(), 40, 800, 600}, kSaved[1]};
  AutoSaveGate gate(kDisplays);
  expectLooks(gate, {{0, &withNaN, Decision::waiting}, {2, &withNaN, Decision::waiting}});
}

TEST(AutoSaveGate, StopsForGoodWhenTheSceneCannotBeFollowed) {
  std::vector<Display> renamed = kDisplays;
  renamed[0].name = "Renamed";
  std::vector<Display> resized = kDisplays;
  resized[1].usable.height -= 1;
  const std::vector<Rect> oneMore{kSaved[0], kSaved[1], {0, 0, 10, 10}};

  struct Case {
    const char* what;
    std::vector<Display> displays;
    std::vector<Rect> current;
    bool membersAvailable;
  };
  // Each case changes exactly one thing relative to the arrangement the gate was built with.
  const Case stoppers[] = {
      {"usable area changed", resized, kSaved, true},
      {"display removed", {kDisplays[0]}, kSaved, true},
      {"member window missing", kDisplays, kSaved, false},
      {"one window more", kDisplays, oneMore, true},
  };
  for (const Case& c : stoppers) {
    AutoSaveGate gate(kDisplays);
    // The renamed displays still give waiting, so a display name change alone does not pause the
    // gate.
    EXPECT_EQ(gate.observe(renamed, kSaved, kMoved, true, Date{0}), Decision::waiting) << c.what;
    EXPECT_EQ(gate.observe(c.displays, kSaved, c.current, c.membersAvailable, Date{1}), Decision::paused) << c.what;
    // Nothing re-arms it, not even the original arrangement coming back.
    EXPECT_EQ(gate.observe(kDisplays, kSaved, kSaved, true, Date{2}), Decision::paused) << c.what;
    // Even a new move five seconds later stays paused.
    EXPECT_EQ(gate.observe(kDisplays, kSaved, kMoved, true, Date{5}), Decision::paused) << c.what;
  }
}

}  // namespace
}  // namespace kadrel
