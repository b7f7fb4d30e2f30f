/*
 * These tests cover select, which returns the id of the single candidate that can be taken as the
 * wallpaper window of a display. In these cases a candidate is accepted only when it is on screen,
 * has a trusted system owner, sits at the given desktop layer or one layer below, and has a frame
 * within 1 point of the display on every field; a NaN field never matches. No match, two matches
 * or repeated ids give nullopt.
 */
#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <vector>

#include "kadrel/DesktopWallpaperWindow.hpp"

namespace kadrel::DesktopWallpaperWindow {
namespace {

// This value is passed as the desktop layer; kDesktop + 1 and kDesktop - 2 are the neighbouring
// layers that must be refused.
constexpr std::int64_t kDesktop = -2147483623;
const Rect kDisplay{1920, 0, 2560, 1440};

// This builds a candidate that passes every check unless an argument or a later field change
// spoils one: both flags are true and the frame equals the display.
Candidate desktopWindow(std::uint32_t id, std::int64_t layer = kDesktop, Rect frame = kDisplay) {
  return Candidate{id, frame, layer, true, true};
}

TEST(DesktopWallpaperWindow, SelectsTheOneTrustedOnScreenWindowAtTheDesktopLayers) {
  Candidate offScreen = desktopWindow(2);
  offScreen.onScreen = false;
  Candidate untrusted = desktopWindow(3);
  untrusted.trustedSystemOwner = false;
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // Each entry spoils exactly one check: it is off screen, has an untrusted owner, is one layer
  // too high or two too low, has a NaN y, or is 1.5 off in x or in width.
  const Candidate ignored[] = {
      offScreen,
      untrusted,
      desktopWindow(4, kDesktop + 1),
      desktopWindow(5, kDesktop - 2),
      desktopWindow(6, kDesktop, {1920, nan, 2560, 1440}),
      desktopWindow(7, kDesktop, {1921.5, 0, 2560, 1440}),
      desktopWindow(8, kDesktop, {1920, 0, 2558.5, 1440}),
  };
  struct Case {
    const char* name;
    Candidate candidate;
    bool chosen;
  };
  const Case cases[] = {
      {"at the desktop layer", desktopWindow(1), true},
      {"one layer below", desktopWindow(1, kDesktop - 1), true},
      {"off by exactly 1 in x and width", desktopWindow(1, kDesktop, {1921, 0, 2559, 1440}), true},
      {"off by 1 in y and height", desktopWindow(1, kDesktop, {1920, -1, 2560, 1441}), true},
  };
  for (const Case& c : cases) {
    // All rejected windows are mixed into each list, which shows they never make the choice
    // ambiguous; only id 1 may come back.
    std::vector<Candidate> candidates(std::begin(ignored), std::end(ignored));
    candidates.push_back(c.candidate);
    EXPECT_EQ(select(candidates, kDisplay, kDesktop), 1U) << c.name;
  }
  for (const Candidate& candidate : ignored) {
    EXPECT_EQ(select({candidate}, kDisplay, kDesktop), std::nullopt) << candidate.id;
  }
}

TEST(DesktopWallpaperWindow, AmbiguityOrNoDisplayGivesNoWindow) {
  EXPECT_EQ(select({}, kDisplay, kDesktop), std::nullopt);
  EXPECT_EQ(select({desktopWindow(1)}, {0, 0, 0, 1440}, kDesktop), std::nullopt);
  // A second window 0.5 off in x and one layer below also qualifies, so two matches give nothing.
  EXPECT_EQ(select({desktopWindow(1), desktopWindow(2, kDesktop - 1, {1920.5, 0, 2560, 1440})}, kDisplay, kDesktop),
            std::nullopt);
  // The same id twice still counts as two matches and is not merged.
  EXPECT_EQ(select({desktopWindow(7), desktopWindow(7)}, kDisplay, kDesktop), std::nullopt);

  constexpr std::int64_t lowest = std::numeric_limits<std::int64_t>::min();
  constexpr std::int64_t highest = std::numeric_limits<std::int64_t>::max();
  // At the lowest layer, "one below" cannot be computed by wrapping around to the highest value,
  // so a window at the maximum must be refused.
  EXPECT_EQ(select({desktopWindow(1, highest)}, kDisplay, lowest), std::nullopt) << "no wrap-around";
  EXPECT_EQ(select({desktopWindow(1, lowest)}, kDisplay, lowest), 1U);
}

}  // namespace
}  // namespace kadrel::DesktopWallpaperWindow
