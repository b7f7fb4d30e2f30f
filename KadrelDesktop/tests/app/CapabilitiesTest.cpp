// The application on a window system that cannot do everything: it asks for
// nothing the window system says it cannot do, and says what it left out.
#include <gtest/gtest.h>

#include "DesktopFixture.hpp"

namespace kadrel::desktop::testing {
namespace {

using CapabilitiesTest = DesktopFixture;

// With pictures unavailable, recording a scene still captures the window but leaves its snapshot
// empty, and a beyondCapabilities of zero shows the application never asked the fake for a
// picture.
TEST_F(CapabilitiesTest, WithoutPicturesWindowsAreRecordedWithoutThem) {
  windows.can.pictures = false;
  windows.open("org.a", "one", Rect{10, 30, 200, 200});
  const Scene scene = create("Plain");
  ASSERT_EQ(scene.windows.size(), 1u);
  EXPECT_FALSE(scene.windows.front().snapshot);
  EXPECT_EQ(windows.beyondCapabilities, 0);
}

// The scene covers display A only, and `other` opens after recording, so a normal switch would
// minimise it; with minimising unavailable, the restore only moves `member` back, minimises
// nothing and explains why in details. Selecting the scene and undoing afterwards must not call
// minimize or unminimize either.
TEST_F(CapabilitiesTest, WithoutMinimisingASwitchPlacesTheSceneClearsNothingAndSaysSo) {
  windows.can.minimize = false;
  const std::uint32_t member = windows.open("org.a", "member", Rect{10, 30, 200, 200});
  const Scene scene = create("Work", std::vector<std::string>{"A"});
  const std::uint32_t other = windows.open("org.b", "other", Rect{300, 30, 200, 200});
  windows.move(member, Rect{400, 300, 200, 200});

  const std::optional<RestoreOutcome> outcome = restore(scene);
  ASSERT_TRUE(outcome);
  EXPECT_EQ(outcome->restored, 1);
  EXPECT_EQ(outcome->minimized, 0);
  EXPECT_EQ(windows.find(member)->frame, (Rect{10, 30, 200, 200}));
  EXPECT_FALSE(windows.find(other)->minimized);
  EXPECT_TRUE(mentions(outcome->details, "does not let Kadrel minimise")) << ::testing::PrintToString(outcome->details);

  desktop->selectScene(scene.id);
  EXPECT_FALSE(windows.find(other)->minimized);
  EXPECT_TRUE(manage(ManagementRequest::undo()).ok);
  EXPECT_EQ(windows.beyondCapabilities, 0);
}

// With moving unavailable, each window of the scene counts as skipped rather than restored. The
// window keeps the frame it was moved to, the restore does not reach completed, and the command
// status reports accessibility as not granted.
TEST_F(CapabilitiesTest, WithoutMovingARestoreSkipsEachWindowAndSaysWhy) {
  windows.can.move = false;
  const std::uint32_t window = windows.open("org.a", "one", Rect{10, 30, 200, 200});
  const Scene scene = create("Fixed");
  windows.move(window, Rect{400, 300, 200, 200});

  const std::optional<RestoreOutcome> outcome = restore(scene);
  ASSERT_TRUE(outcome);
  EXPECT_EQ(outcome->skipped, 1);
  EXPECT_EQ(outcome->restored, 0);
  EXPECT_NE(outcome->state, RestoreState::completed);
  EXPECT_EQ(windows.find(window)->frame, (Rect{400, 300, 200, 200}));
  EXPECT_TRUE(mentions(outcome->details, "does not let Kadrel move windows"))
      << ::testing::PrintToString(outcome->details);
  EXPECT_FALSE(desktop->commandStatus().accessibilityGranted);
  EXPECT_EQ(windows.beyondCapabilities, 0);
}

}  // namespace
}  // namespace kadrel::desktop::testing
