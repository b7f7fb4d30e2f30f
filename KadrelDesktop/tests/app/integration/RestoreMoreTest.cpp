// kadrel-desktop putting back what a restore used to leave out: windows on
// other workspaces, windows of one application with the same title, and a
// scene whose displays come back.

#include <gtest/gtest.h>

#include <kadrel/LocalCommandRequest.hpp>

#include "DesktopTest.hpp"

namespace kadrel::desktop::testing {
namespace {

// Checks three restore cases on openbox: windows saved on other workspaces, three windows with one
// title, and a scene that restores itself when its display returns. The scene records workspaces 1
// and 2, so at least three must exist. Each window is moved off its saved place before the
// restore, so a passing restore had to move it back. The window manager applies moves
// asynchronously, so every check after a move polls with waitUntil instead of reading once.
TEST_F(DesktopIntegration, WindowsGoBackToTheirWorkspaces) {
  ASSERT_GE(view.workspaces().count, 3) << "openbox should offer four desktops";
  const Launched logo = open("xlogo", "300x200+100+100", "logo-two");
  const Launched clock = open("xclock", "150x150+500+100", "clock-three");
  view.moveToWorkspace(logo.window, 1);
  view.moveToWorkspace(clock.window, 2);
  // Handles the view's pending events with a handler that ignores each Change, before the wait
  // polls the two windows.
  view.dispatchPending([](Change) {});
  ASSERT_TRUE(waitUntil([&] { return window(logo.window)->workspace == 1 && window(clock.window)->workspace == 2; }));
  const DesktopProcess app(server.display());
  const Scene scene = create(app, "Spread");
  ASSERT_EQ(scene.windows.size(), 2u);
  EXPECT_EQ(saved(scene, "logo-two").workspace->index, 1);
  EXPECT_EQ(saved(scene, "clock-three").workspace->index, 2);
  // Neither has a desktop entry here, so their command lines are recorded.
  const std::optional<WindowLaunch>& launch = saved(scene, "logo-two").launch;
  ASSERT_TRUE(launch && launch->arguments);
  EXPECT_EQ(launch->arguments->front(), "xlogo");
  EXPECT_EQ(launch->workingDirectory, std::filesystem::current_path().string());

  // Workspaces 0 and 3 differ from the saved 1 and 2, so each window has to be moved back.
  view.moveToWorkspace(logo.window, 0);
  view.moveToWorkspace(clock.window, 3);
  view.dispatchPending([](Change) {});
  ASSERT_TRUE(waitUntil([&] { return window(logo.window)->workspace == 0 && window(clock.window)->workspace == 3; }));

  const RestoreOutcome outcome = restore(app, scene);
  EXPECT_EQ(outcome.restored, 2) << ::testing::PrintToString(outcome.details);
  // The outcome can come back before the manager has switched the workspaces, so this polls;
  // value_or(-2) prints -2 for a window whose workspace is unknown.
  EXPECT_TRUE(waitUntil([&] { return window(logo.window)->workspace == 1 && window(clock.window)->workspace == 2; }))
      << window(logo.window)->workspace.value_or(-2) << " " << window(clock.window)->workspace.value_or(-2);
}

TEST_F(DesktopIntegration, ThreeTerminalsWithTheSameTitleGoBackToTheirOwnPlaces) {
  std::vector<std::uint32_t> terminals;
  // Three spots far apart, so a terminal sent to another's frame would fail the comparison.
  for (const char* geometry : {"60x10+100+100", "60x10+800+100", "60x10+100+600"}) {
    terminals.push_back(
        server.open({.executable = "xterm", .geometry = geometry, .title = "same", .arguments = {"-e", "sleep", "600"}})
            .window);
  }
  std::vector<Rect> frames;
  // Frames are read after the manager placed each window, not taken from the requested geometry,
  // and these are what the restore is checked against.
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

TEST_F(DesktopIntegration, AMarkedSceneRestoresByItselfOnceWhenItsMonitorComesBack) {
  using namespace std::chrono_literals;
  // An x of 2100 puts the logo on the right display, which starts at x 1920 per the monitor set
  // again below.
  const Launched logo = open("xlogo", "300x200+2100+150", "docked-logo");
  const DesktopProcess app(server.display());
  const Scene scene = create(app, "Docked");
  ASSERT_EQ(scene.windows.size(), 1u);
  // Marks the scene to restore by itself; without this, the monitor's return changes nothing.
  ASSERT_TRUE(app.manage(ManagementRequest::autoRestore(scene.id, true)).ok);
  // Asks for a fresh status on each call, so polls see a restore as soon as it is reported.
  const auto lastRestore = [&] {
    return app.command(LocalCommandRequest(Uuid::random(), LocalCommand::status, std::nullopt)).status->lastRestore;
  };

  server.deleteMonitor("KADREL-RIGHT");
  // Moves the logo onto the left display while the right one is gone, so the automatic restore has
  // something to undo.
  place(logo.window, Rect{300, 300, 300, 200});
  // Gives the application time to see the removal before the monitor returns as a separate change.
  std::this_thread::sleep_for(500ms);
  // The same name and geometry as before, 1920x1080 at x 1920; its return triggers the restore.
  server.setMonitor({"KADREL-RIGHT", 1920, 0, 1920, 1080, false});
  ASSERT_TRUE(waitUntil([&] { return near(window(logo.window)->frame, scene.windows[0].frame); }, 10s))
      << "at " << toJson(window(logo.window)->frame);
  ASSERT_TRUE(waitUntil([&] { return lastRestore().has_value(); }));
  const RestoreOutcome first = *lastRestore();
  EXPECT_EQ(first.sceneID, scene.id);
  const ManagementResponse notices = app.manage(ManagementRequest::notices());
  EXPECT_TRUE(notices.notices && !notices.notices->empty() &&
              notices.notices->back().find("\"Docked\" was restored by itself") != std::string::npos)
      << toJson(notices);

  // Once per change: moved away again, it stays, and no other restore ran.
  place(logo.window, Rect{2400, 500, 300, 200});
  std::this_thread::sleep_for(3s);
  EXPECT_TRUE(near(window(logo.window)->frame, Rect{2400, 500, 300, 200}));
  EXPECT_EQ(lastRestore()->operationID, first.operationID);
}

}  // namespace
}  // namespace kadrel::desktop::testing
