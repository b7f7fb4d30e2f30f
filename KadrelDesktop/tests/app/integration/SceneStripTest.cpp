// The scene strip of kadrel-desktop on a private X server with openbox,
// opened with its shortcut and driven with xdotool as a person drives it.

#include <gtest/gtest.h>
#include <stdlib.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <optional>
#include <string>

#include <kadrel/DashboardMonitorPreference.hpp>
#include <kadrel/desktop/testing/ClientWindow.hpp>
#include <kadrel/desktop/testing/XServer.hpp>
#include <kadrel/desktop/testing/Xdotool.hpp>
#include <kadrel/testing/TemporaryHome.hpp>

#include "DesktopProcess.hpp"
#include "StripWindow.hpp"
#include "app/StripCards.hpp"
#include "app/StripPreferenceFile.hpp"
#include "common/DesktopPaths.hpp"
#include "platform/FileSystem.hpp"

namespace kadrel::desktop::testing {
namespace {

class SceneStrip : public ::testing::Test {
 protected:
  // The third argument 1 overwrites any value, so the preference file below lands in the temporary
  // home; the destructor unsets it so the variable does not outlive the fixture.
  SceneStrip() { ::setenv("XDG_STATE_HOME", (home.path() / "state").c_str(), 1); }
  ~SceneStrip() override { ::unsetenv("XDG_STATE_HOME"); }

  // The folder under the XDG_STATE_HOME set by the constructor, where the tests save and read the
  // display preference.
  StripPreferenceFile preferenceFile() const { return StripPreferenceFile(home.path() / "state" / "kadrel"); }

  // Empty while the strip is hidden, so tests poll it both to see the strip open and to see it
  // close.
  std::optional<Rect> strip() { return shownStrip(server.connection(), server.root()); }

  void pointAt(int x, int y) { xdotool(server, {"mousemove", std::to_string(x), std::to_string(y)}); }

  // Presses the global shortcut, then fails if the strip does not map within waitUntil's limit.
  void open() {
    typeKeys(server, {"super+alt+space"});
    ASSERT_TRUE(waitUntil([&] { return strip().has_value(); })) << "the strip did not open";
  }

  // Asks the server which window has the input focus; xcb allocates the reply with malloc, so it
  // is released with free.
  xcb_window_t focus() {
    xcb_get_input_focus_reply_t* reply =
        xcb_get_input_focus_reply(server.connection(), xcb_get_input_focus(server.connection()), nullptr);
    const xcb_window_t focused = reply->focus;
    std::free(reply);
    return focused;
  }

  // Passing no displays leaves the choice to the application; the first test expects that choice
  // to be the preferred display. On failure the test is marked failed and an empty entry comes
  // back.
  LocalSceneEntry create(const DesktopProcess& app, std::string name) {
    const ManagementResponse response = app.manage(ManagementRequest::create(std::move(name), std::nullopt));
    EXPECT_TRUE(response.ok) << response.error.value_or("");
    return response.scene.value_or(LocalSceneEntry{});
  }

  // Dereferences the status without checking, so a reply without one is not handled here.
  static LocalCommandStatus status(const DesktopProcess& app) {
    return *app.command(LocalCommandRequest(Uuid::random(), LocalCommand::status)).status;
  }

  // Declared before the server, so the home is built first and destroyed last; the constructor
  // body runs after both exist.
  kadrel::testing::TemporaryHome home;
  XServer server;
};

TEST_F(SceneStrip, OpensOnThePreferredDisplayWhereverThePointerIsAndNewScenesAreRecordedThere) {
  // Saved before the application starts, naming the right display.
  preferenceFile().save(DashboardMonitorPreference(false, "KADREL-RIGHT"));
  server.open({.executable = "xlogo", .geometry = "300x200+100+100", .title = "left"});
  server.open({.executable = "xeyes", .geometry = "300x200+2100+100", .title = "right"});
  const DesktopProcess app(server.display());
  // Without displays named, on the preferred display only.
  EXPECT_EQ(create(app, "Only").displayIDs, std::vector<std::string>{"KADREL-RIGHT"});
  // The pointer is on the left display (x 300 is below 1920), yet the strip must open on the right
  // one, between x 1920 and 3840.
  pointAt(300, 300);
  open();
  const Rect frame = *strip();
  EXPECT_GE(frame.x, 1920);
  EXPECT_LE(frame.x + frame.width, 3840);
  // Painted: the strip's ground, not the window's black background.
  EXPECT_TRUE(waitUntil([&] {
    // Samples 4 pixels inside the strip's top-left corner; painting can trail mapping, so this
    // polls for the expected ground colour.
    return pixelAt(server.connection(), server.root(), static_cast<int>(frame.x) + 4, static_cast<int>(frame.y) + 4) ==
           0x2b2d31;
  }));
}

TEST_F(SceneStrip, FollowsThePointerUntilPinnedToItsDisplay) {
  server.open({.executable = "xlogo", .geometry = "300x200+100+100", .title = "member"});
  const DesktopProcess app(server.display());
  create(app, "Only");
  pointAt(2500, 500);
  open();
  EXPECT_GE(strip()->x, 1920);
  // Waits for the strip to close so the next open starts from a hidden strip.
  typeKeys(server, {"Escape"});
  ASSERT_TRUE(waitUntil([&] { return !strip(); }));

  pointAt(300, 300);
  open();
  EXPECT_LT(strip()->x, 1920);
  // "p" pins the strip to the display it is on, the left one; the pin is then read back from the
  // preference file.
  typeKeys(server, {"p", "Escape"});
  ASSERT_TRUE(waitUntil([&] { return !strip(); }));
  EXPECT_EQ(preferenceFile().load(), DashboardMonitorPreference(false, "KADREL-LEFT"));

  // With the pointer back on the right display, the pinned strip still opens at x below 1920.
  pointAt(2500, 500);
  open();
  EXPECT_LT(strip()->x, 1920);
}

TEST_F(SceneStrip, ArrowKeysAndEnterSelectTheNextScene) {
  server.open({.executable = "xlogo", .geometry = "300x200+100+100", .title = "member"});
  const DesktopProcess app(server.display());
  create(app, "First");
  const LocalSceneEntry second = create(app, "Second");
  open();
  // Right moves the current card from the first scene to the second; Return selects it and closes
  // the strip.
  typeKeys(server, {"Right", "Return"});
  EXPECT_TRUE(waitUntil([&] { return status(app).selectedSceneID == second.id; }));
  EXPECT_FALSE(strip());
}

// A scene saved while the strip is open (by the command line, or auto-save)
// gets its card at once; the current card stays on its scene.
TEST_F(SceneStrip, ASceneSavedWhileItIsOpenGetsItsCard) {
  server.open({.executable = "xlogo", .geometry = "300x200+100+100", .title = "member"});
  const DesktopProcess app(server.display());
  create(app, "First");
  create(app, "Second");
  pointAt(400, 400);  // the strip opens on xlogo's display, where new scenes are then recorded
  open();
  // Width with two cards; the third scene's card has to widen the strip.
  const double twoCards = strip()->width;
  const LocalSceneEntry third = create(app, "Third");
  EXPECT_TRUE(waitUntil([&] { return strip() && strip()->width > twoCards; }));
  // End goes to the last card, the newly saved scene.
  typeKeys(server, {"End", "Return"});
  EXPECT_TRUE(waitUntil([&] { return status(app).selectedSceneID == third.id; }));
}

TEST_F(SceneStrip, EscapeClosesTheStripWithoutAnyChangeAndGivesTheFocusBack) {
  const Launched logo = server.open({.executable = "xlogo", .geometry = "300x200+100+100", .title = "member"});
  const DesktopProcess app(server.display());
  create(app, "First");
  create(app, "Second");
  // A copy of the saved scenes, compared after Escape to show nothing was written.
  const std::string scenes = files::readFile(paths::scenesFolder() / "scenes.json");
  // Focus starts on the logo, so getting it back after Escape can be checked.
  ASSERT_TRUE(waitUntil([&] { return focus() == logo.window; }));

  open();
  // Opening the strip takes the focus away from the logo.
  EXPECT_NE(focus(), logo.window);
  typeKeys(server, {"Right", "Escape"});
  EXPECT_TRUE(waitUntil([&] { return !strip(); }));
  const LocalCommandStatus now = status(app);
  EXPECT_EQ(now.selectedSceneID, std::nullopt);
  EXPECT_FALSE(now.busy);
  EXPECT_EQ(now.lastRestore, std::nullopt);
  EXPECT_EQ(files::readFile(paths::scenesFolder() / "scenes.json"), scenes);
  EXPECT_TRUE(waitUntil([&] { return focus() == logo.window; }));
}

TEST_F(SceneStrip, TheWheelMovesAClickSelectsAndAnotherWindowTakingTheFocusCloses) {
  const Launched logo = server.open({.executable = "xlogo", .geometry = "300x200+100+100", .title = "member"});
  const DesktopProcess app(server.display());
  const LocalSceneEntry first = create(app, "First");
  const LocalSceneEntry second = create(app, "Second");
  pointAt(300, 300);
  open();
  const Rect opened = *strip();
  // Points 10 pixels inside the strip's corner and turns the wheel down (button 5), moving the
  // current card to the second scene.
  xdotool(server, {"mousemove", std::to_string(static_cast<int>(opened.x + 10)),
                   std::to_string(static_cast<int>(opened.y + 10)), "click", "5"});
  typeKeys(server, {"Return"});
  EXPECT_TRUE(waitUntil([&] { return status(app).selectedSceneID == second.id; }));
  // Waits for the switch to finish before opening the strip again.
  ASSERT_TRUE(waitUntil([&] { return !status(app).busy; }));

  open();
  // Another window takes the focus: the strip goes.
  xcb_set_input_focus(server.connection(), XCB_INPUT_FOCUS_POINTER_ROOT, logo.window, XCB_CURRENT_TIME);
  // Makes sure the focus change has reached the server before the wait starts.
  server.sync();
  EXPECT_TRUE(waitUntil([&] { return !strip(); }));

  open();
  const Rect frame = *strip();
  // The first card, while the second is current (the active scene).
  const int x = static_cast<int>(frame.x + StripCards::margin + 20);
  const int y = static_cast<int>(frame.y + StripCards::header + StripCards::margin + 20);
  xdotool(server, {"mousemove", std::to_string(x), std::to_string(y), "click", "1"});
  EXPECT_TRUE(waitUntil([&] { return status(app).selectedSceneID == first.id; }));
  EXPECT_FALSE(strip());
}

}  // namespace
}  // namespace kadrel::desktop::testing
