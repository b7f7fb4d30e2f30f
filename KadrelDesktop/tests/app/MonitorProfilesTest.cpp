/*
 * Checks MonitorProfiles: after the displays change, it waits on an injected clock for them to
 * settle, then names at most one scene marked to restore by itself whose displays fit. It also
 * composes a sentence on what happened. The fixture owns the clock value `now`, so tests move time
 * by adding to it, and two layouts: a laptop panel alone, and the same panel with a monitor to its
 * right.
 */
#include <gtest/gtest.h>

#include "app/MonitorProfiles.hpp"

namespace kadrel::desktop {
namespace {

// Bounds and usable area are the same rectangle; `x` places the display in the layout.
Display display(std::string id, double width, double height, double x = 0) {
  const Rect bounds{x, 0, width, height};
  return Display{std::move(id), "Monitor", bounds, bounds};
}

// Scenes are marked for restoring by themselves unless `autoRestore` is false.
Scene marked(std::string name, std::vector<Display> displays, bool autoRestore = true) {
  Scene scene{Uuid::random(), std::move(name), Date{0}, std::move(displays), {}, std::nullopt, std::nullopt};
  if (autoRestore) scene.autoRestore = true;
  return scene;
}

class MonitorProfilesTest : public ::testing::Test {
 protected:
  double now = 1000;
  // The clock lambda reads `now` through `this`, so changes to `now` are seen by every later call.
  MonitorProfiles profiles{[this] { return Date{now}; }};
  const std::vector<Display> laptop{display("eDP-1", 1920, 1200)};
  const std::vector<Display> docked{display("eDP-1", 1920, 1200), display("DP-1", 2560, 1440, 1920)};
};

// Settling restarts on each real change: the first change is at 1000 and the second at 1001.5. At
// 1003.4 there is 0.1 s left, so settling takes 2 s from the last real change and ends at 1003.5.
TEST_F(MonitorProfilesTest, ActsOnceTheDisplaysHaveSettledAndOnlyOncePerChange) {
  const std::vector<Scene> scenes{marked("Docked", docked), marked("Laptop", laptop)};
  profiles.start(laptop);
  EXPECT_EQ(profiles.untilSettled(), std::nullopt);  // the displays at start are no change
  EXPECT_EQ(profiles.due(scenes), std::nullopt);

  profiles.displaysChanged({display("eDP-1", 1920, 1200), display("DP-1", 1024, 768, 1920)});
  now += 1.5;
  profiles.displaysChanged(docked);  // the dock's monitor came up at its full size: settling starts again
  profiles.displaysChanged(docked);  // a report that changes nothing
  now += 1.9;
  EXPECT_NEAR(*profiles.untilSettled(), 0.1, 1e-9);
  EXPECT_EQ(profiles.due(scenes), std::nullopt);
  now += 0.1;
  // At 1003.5 the docked scene fits and is returned. Asking again gives nothing until another
  // change.
  EXPECT_EQ(profiles.due(scenes), scenes[0].id);
  EXPECT_EQ(profiles.due(scenes), std::nullopt);  // at most once per change
  EXPECT_EQ(profiles.untilSettled(), std::nullopt);
  // The outcome sentence lists the new display ids and whether the named scene was restored.
  profiles.restored("Docked", true);
  EXPECT_EQ(profiles.outcome(), "The displays became eDP-1, DP-1; \"Docked\" was restored by itself.");

  profiles.displaysChanged(laptop);
  now += 5;
  // A change back to the laptop is handled on its own settling, and 5 s is past the 2 s.
  EXPECT_EQ(profiles.due(scenes), scenes[1].id);
}

// Fitting needs the same set of ids and the same count; order and position are ignored. Width may
// differ by 2 points but not by 3.
TEST_F(MonitorProfilesTest, FitsTheSameIdsAtNearlyTheSameSizes) {
  struct Case {
    const char* what;
    std::vector<Display> now;
    bool fits;
  };
  const Case cases[] = {
      {"the same", docked, true},
      {"in another order", {docked[1], docked[0]}, true},
      {"two points narrower", {display("eDP-1", 1918, 1200), docked[1]}, true},
      {"three points narrower", {display("eDP-1", 1917, 1200), docked[1]}, false},
      {"elsewhere in the layout", {docked[0], display("DP-1", 2560, 1440, -2560)}, true},
      {"a display fewer", laptop, false},
      {"a display more", {docked[0], docked[1], display("HDMI-1", 1920, 1080, 4480)}, false},
      {"another id", {docked[0], display("DP-2", 2560, 1440, 1920)}, false},
  };
  const Scene scene = marked("Docked", docked);
  for (const Case& c : cases) EXPECT_EQ(MonitorProfiles::fits(scene, c.now), c.fits) << c.what;
}

// Among fitting marked scenes, the most recently selected wins; a later selection of an unmarked
// scene does not count.
TEST_F(MonitorProfilesTest, TakesTheMostRecentlySelectedOfTheMarkedScenesThatFit) {
  const std::vector<Scene> scenes{marked("Desk", docked), marked("Presenting", docked),
                                  marked("Unmarked", docked, false), marked("Laptop", laptop)};
  profiles.start(laptop);
  // Each docking is a change followed by 3 s, past the 2 s settling time, then a question.
  const auto dock = [&] {
    profiles.displaysChanged(docked);
    now += 3;
    return profiles.due(scenes);
  };
  profiles.selected(scenes[1].id);
  now += 1;
  profiles.selected(scenes[2].id);  // selected later, but not marked
  // "Presenting" wins over "Desk", which comes first in the list, because it was selected.
  EXPECT_EQ(dock(), scenes[1].id);

  profiles.displaysChanged(laptop);
  now += 3;
  EXPECT_EQ(profiles.due(scenes), scenes[3].id);
  profiles.selected(scenes[0].id);
  EXPECT_EQ(dock(), scenes[0].id);

  // No scene has HDMI-1, so nothing is due and the outcome says so.
  profiles.displaysChanged({display("HDMI-1", 1920, 1080)});
  now += 3;
  EXPECT_EQ(profiles.due(scenes), std::nullopt);
  EXPECT_EQ(profiles.outcome(), "The displays became HDMI-1; no scene marked to restore by itself has them.");
}

}  // namespace
}  // namespace kadrel::desktop
