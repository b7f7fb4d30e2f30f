/*
 * Tests AutoSave on an injected clock. A layout that differs from the saved one must stay the same
 * for one second before a save is decided, and a false stability flag pauses it. Each pause reason
 * has its own status text, and starting on displays that differ from the scene's pauses at once.
 */
#include <gtest/gtest.h>

#include "DesktopFixture.hpp"
#include "app/AutoSave.hpp"

namespace kadrel::desktop::testing {
namespace {

using Decision = AutoSaveGate::Decision;

Scene sceneOn(std::vector<Display> displays) {
  // A scene named "Work" dated 0 on the given displays with no windows; each call gets a new
  // random id.
  return Scene{Uuid::random(), "Work", Date{0}, std::move(displays), {}, std::nullopt, std::nullopt};
}

TEST(AutoSave, FollowsTheGateOnItsClockAndReportsTheStatusTexts) {
  Date now{500};
  // The clock returns `now` by reference, so raising now.seconds moves AutoSave's time forward.
  AutoSave autoSave([&] { return now; });
  const std::vector<Display> displays{display("A", 0)};
  const std::vector<Rect> saved{Rect{10, 30, 200, 200}};
  const std::vector<Rect> moved{Rect{40, 50, 200, 200}};
  EXPECT_EQ(autoSave.text(), "idle: no scene is selected");
  EXPECT_FALSE(autoSave.watching());

  autoSave.start(sceneOn(displays), displays);
  EXPECT_EQ(autoSave.text(), "watching");
  // The saved and current frames differ, so the gate waits and the status reads "settling".
  EXPECT_EQ(autoSave.observe(displays, saved, moved, true), Decision::waiting);
  EXPECT_EQ(autoSave.text(), "settling");
  now.seconds += 0.99;
  // Only 0.99 s after the first difference, which is still too soon.
  EXPECT_EQ(autoSave.observe(displays, saved, moved, true), Decision::waiting);
  now.seconds += 0.01;
  // At exactly 1.00 s the wait is over, so the limit counts as reached.
  EXPECT_EQ(autoSave.observe(displays, saved, moved, true), Decision::save);
  autoSave.saved();
  EXPECT_EQ(autoSave.text(), "saved");
  // With the current frames equal to the saved ones there is nothing to save, and the status goes
  // back to "watching".
  EXPECT_EQ(autoSave.observe(displays, moved, moved, true), Decision::unchanged);
  EXPECT_EQ(autoSave.text(), "watching");

  // A false last argument pauses with the "changed" reason whatever the frames are.
  EXPECT_EQ(autoSave.observe(displays, moved, moved, false), Decision::paused);
  EXPECT_EQ(autoSave.text(), "paused: a window or display changed");
  EXPECT_TRUE(autoSave.paused());
  EXPECT_FALSE(autoSave.watching());
  autoSave.stop();
  EXPECT_EQ(autoSave.state(), AutoSave::State::off);
}

TEST(AutoSave, NamesEachReasonForPausing) {
  const std::vector<Display> displays{display("A", 0)};
  const struct {
    AutoSave::Pause why;
    const char* text;
  } cases[] = {
      {AutoSave::Pause::displaysDiffer, "paused: the displays differ from the scene's"},
      {AutoSave::Pause::changed, "paused: a window or display changed"},
      {AutoSave::Pause::layoutDoesNotFit, "paused: the layout does not fit the scene"},
      {AutoSave::Pause::notSaved, "paused: the scenes could not be saved"},
  };
  for (const auto& [why, text] : cases) {
    // The real clock is enough here, since pausing does not depend on time.
    AutoSave autoSave(Date::now);
    autoSave.start(sceneOn(displays), displays);
    autoSave.pause(why);
    EXPECT_EQ(autoSave.text(), text);
    EXPECT_FALSE(autoSave.watching());
  }
  // A scene whose display is connected with another size does not start.
  AutoSave autoSave(Date::now);
  // The scene's display A has a different size from the connected one, so start pauses instead of
  // watching.
  autoSave.start(sceneOn({display("A", 0, 1200)}), displays);
  EXPECT_EQ(autoSave.text(), "paused: the displays differ from the scene's");
}

}  // namespace
}  // namespace kadrel::desktop::testing
