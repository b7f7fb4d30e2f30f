// kadrel-desktop putting back what a restore used to leave out: windows on
// other workspaces, and windows of one application with the same title.

#include <gtest/gtest.h>

#include "DesktopIntegration.hpp"

namespace kadrel::desktop::testing {
namespace {

TEST_F(DesktopIntegration, WindowsGoBackToTheirWorkspaces) {
  ASSERT_GE(view.workspaces().count, 3) << "openbox should offer four desktops";
  const Launched logo = open("xlogo", "300x200+100+100", "logo-two");
  const Launched clock = open("xclock", "150x150+500+100", "clock-three");
  view.moveToWorkspace(logo.window, 1);
  view.moveToWorkspace(clock.window, 2);
  view.dispatchPending([](Change) {});
  ASSERT_TRUE(waitUntil([&] { return window(logo.window)->workspace == 1 && window(clock.window)->workspace == 2; }));
  const DesktopProcess app(server.display());
  const Scene scene = create(app, "Spread");
  ASSERT_EQ(scene.windows.size(), 2u);
  EXPECT_EQ(saved(scene, "logo-two").workspace->index, 1);
  EXPECT_EQ(saved(scene, "clock-three").workspace->index, 2);

  view.moveToWorkspace(logo.window, 0);
  view.moveToWorkspace(clock.window, 3);
  view.dispatchPending([](Change) {});
  ASSERT_TRUE(waitUntil([&] { return window(logo.window)->workspace == 0 && window(clock.window)->workspace == 3; }));

  const RestoreOutcome outcome = restore(app, scene);
  EXPECT_EQ(outcome.restored, 2) << ::testing::PrintToString(outcome.details);
  EXPECT_TRUE(waitUntil([&] { return window(logo.window)->workspace == 1 && window(clock.window)->workspace == 2; }))
      << window(logo.window)->workspace.value_or(-2) << " " << window(clock.window)->workspace.value_or(-2);
}

TEST_F(DesktopIntegration, ThreeTerminalsWithTheSameTitleGoBackToTheirOwnPlaces) {
  std::vector<std::uint32_t> terminals;
  for (const char* geometry : {"60x10+100+100", "60x10+800+100", "60x10+100+600"}) {
    terminals.push_back(
        server.open({.executable = "xterm", .geometry = geometry, .title = "same", .arguments = {"-e", "sleep", "600"}})
            .window);
  }
  std::vector<Rect> frames;
  for (const std::uint32_t terminal : terminals) frames.push_back(window(terminal)->frame);
  const DesktopProcess app(server.display());
  const Scene scene = create(app, "Terminals");
  ASSERT_EQ(scene.windows.size(), 3u);

  // Each moved a little, and the first two swapped in the stacking order.
  place(terminals[0], Rect{frames[0].x + 60, frames[0].y + 40, frames[0].width, frames[0].height});
  place(terminals[1], Rect{frames[1].x - 50, frames[1].y + 70, frames[1].width, frames[1].height});
  place(terminals[2], Rect{frames[2].x + 30, frames[2].y - 60, frames[2].width, frames[2].height});
  view.activate(terminals[0]);

  const RestoreOutcome outcome = restore(app, scene);
  EXPECT_EQ(outcome.state, RestoreState::completed) << ::testing::PrintToString(outcome.details);
  EXPECT_EQ(outcome.restored, 3);
  for (std::size_t i = 0; i < terminals.size(); ++i) {
    EXPECT_TRUE(near(window(terminals[i])->frame, frames[i])) << i << " at " << toJson(window(terminals[i])->frame);
  }
}

}  // namespace
}  // namespace kadrel::desktop::testing
