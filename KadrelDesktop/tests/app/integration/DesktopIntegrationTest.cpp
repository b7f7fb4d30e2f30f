// kadrel-desktop itself, on a private X server with openbox and real X
// programs, driven through its two sockets as the command line drives it.
// The restore, switch and monitor-change tests run under every stacking
// window manager the fixture knows (EveryWindowManager/<test>/<manager>).

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <thread>
#include <utility>

#include <kadrel/BrowserProtocolError.hpp>
#include <kadrel/LocalSocket.hpp>
#include <kadrel/NativeFrame.hpp>
#include <kadrel/SceneStore.hpp>
#include <kadrel/desktop/testing/ClientWindow.hpp>
#include <kadrel/desktop/testing/XServer.hpp>
#include <kadrel/testing/Stranger.hpp>
#include <kadrel/testing/TemporaryHome.hpp>

#include "DesktopProcess.hpp"
#include "DesktopTest.hpp"
#include "app/Restorer.hpp"
#include "common/DesktopPaths.hpp"
#include "x11/X11Session.hpp"
#include "x11/X11WindowSystem.hpp"

namespace kadrel::desktop::testing {
namespace {

using namespace std::chrono_literals;

class EveryWindowManager : public DesktopTest, public ::testing::WithParamInterface<std::string> {
 protected:
  EveryWindowManager() : DesktopTest(XServer::Options{.manager = GetParam()}) {}
};

INSTANTIATE_TEST_SUITE_P(, EveryWindowManager, ::testing::ValuesIn(XServer::stackingManagers()),
                         [](const ::testing::TestParamInfo<std::string>& info) { return info.param; });

TEST_P(EveryWindowManager, RestorePutsWindowsBackWithinAPointAndLeavesLaterWindowsWhereTheyAre) {
  // xeyes takes no keyboard focus, so the scene's top window is xlogo:
  // fluxbox raises the focused window again after a pause, above any window
  // that cannot take the focus from it.
  const Launched eyes = open("xeyes", "240x200+2100+150", "eyes-two");
  const Launched logo = open("xlogo", "300x200+100+100", "logo-one");
  const DesktopProcess app(server.display());
  const Scene scene = create(app, "Work");
  ASSERT_EQ(scene.windows.size(), 2u);

  place(logo.window, Rect{600, 500, 400, 300});
  place(eyes.window, Rect{2600, 600, 300, 250});
  const Launched later = open("xclock", "150x150+900+100", "clock-later");
  // Where the manager put it, once it stays there.
  Rect laterFrame = window(later.window)->frame;
  ASSERT_TRUE(waitUntil([&] {
    std::this_thread::sleep_for(100ms);
    return std::exchange(laterFrame, window(later.window)->frame) == laterFrame;
  }));

  const RestoreOutcome outcome = restore(app, scene);
  EXPECT_EQ(outcome.state, RestoreState::completed) << ::testing::PrintToString(outcome.details);
  EXPECT_EQ(outcome.restored, 2);
  EXPECT_TRUE(near(window(logo.window)->frame, saved(scene, "logo-one").frame));
  EXPECT_TRUE(near(window(eyes.window)->frame, saved(scene, "eyes-two").frame));
  // The window opened after the save is not moved; the switch only
  // minimises it, and its undo shows it again where it was.
  EXPECT_EQ(outcome.minimized, 1);
  EXPECT_TRUE(waitUntil([&] { return minimized(later.window); }));
  ASSERT_TRUE(app.manage(ManagementRequest::undo()).ok);
  EXPECT_TRUE(waitUntil([&] { return !minimized(later.window) && near(window(later.window)->frame, laterFrame); }))
      << "at " << toJson(window(later.window)->frame) << " instead of " << toJson(laterFrame);
}

TEST_P(EveryWindowManager, SelectMinimisesNonMembersOfTheSceneDisplaysAndUndoBringsThemBack) {
  const Launched member = open("xlogo", "300x200+100+100", "member");
  const DesktopProcess app(server.display());
  const Scene scene = create(app, "Left", std::vector<std::string>{"KADREL-LEFT"});
  const Launched stranger = open("xclock", "150x150+900+300", "stranger");
  const Launched right = open("xeyes", "200x200+2300+300", "on-the-right");

  const LocalCommandResponse selected =
      app.command(LocalCommandRequest(Uuid::random(), LocalCommand::select, scene.id));
  ASSERT_TRUE(selected.ok) << toJson(selected);
  EXPECT_EQ(selected.status->selectedSceneID, scene.id);
  EXPECT_TRUE(waitUntil([&] { return minimized(stranger.window); }));
  EXPECT_FALSE(minimized(member.window));
  EXPECT_FALSE(minimized(right.window));
  // The switch runs on after the answer, as a restore.
  ASSERT_TRUE(waitUntil([&] {
    const LocalCommandResponse status = app.command(LocalCommandRequest(Uuid::random(), LocalCommand::status));
    return status.status && !status.status->busy && status.status->lastRestore;
  }));

  const ManagementResponse undone = app.manage(ManagementRequest::undo());
  ASSERT_TRUE(undone.ok) << undone.error.value_or("");
  EXPECT_TRUE(waitUntil([&] { return !minimized(stranger.window); }));
}

TEST_P(EveryWindowManager, AfterMonitorsChangeWindowsGoToTheRightDisplayScaled) {
  const Launched logo = open("xlogo", "300x200+100+100", "logo-left");
  const Launched eyes = open("xeyes", "240x200+2100+150", "eyes-right");
  const DesktopProcess app(server.display());
  const Scene scene = create(app, "Both");

  // The restore is asked for at once, as the window manager may still be
  // moving its panels for the new monitor (icewm publishes the new usable
  // area most of a second later); it lands where the settled layout says.
  server.setMonitor({"KADREL-LEFT", 0, 0, 1280, 720, true});
  server.deleteMonitor("KADREL-RIGHT");
  const RestoreOutcome outcome = restore(app, scene);
  EXPECT_EQ(outcome.restored, 2) << ::testing::PrintToString(outcome.details);
  const std::vector<Display> displays = settledDisplays();
  ASSERT_EQ(displays.size(), 1u);
  ASSERT_EQ(displays[0].bounds.width, 1280);
  EXPECT_TRUE(near(window(logo.window)->frame, *scene.destination(saved(scene, "logo-left"), displays)));
  const std::optional<Restorer::Target> onLeft = Restorer::target(scene, saved(scene, "eyes-right"), displays);
  ASSERT_TRUE(onLeft);
  EXPECT_TRUE(onLeft->onFirstDisplay);
  EXPECT_TRUE(near(window(eyes.window)->frame, onLeft->frame));
  EXPECT_TRUE(displays[0].usable.intersectionArea(window(eyes.window)->frame) > 0);
}

TEST_F(DesktopIntegration, AWindowClosedDuringTheRestoreIsCounted) {
  const Launched logo = open("xlogo", "300x200+100+100", "logo");
  const Launched eyes = open("xeyes", "240x200+500+100", "eyes");
  const Launched clock = open("xclock", "150x150+900+100", "clock");
  const DesktopProcess app(server.display());
  const Scene scene = create(app, "Three");
  for (const Launched& launched : {logo, eyes, clock}) {
    const Rect frame = window(launched.window)->frame;
    place(launched.window, Rect{frame.x + 400, frame.y + 400, frame.width, frame.height});
  }

  LocalCommandResponse response;
  std::thread client(
      [&] { response = app.command(LocalCommandRequest(Uuid::random(), LocalCommand::restore, scene.id)); });
  std::this_thread::sleep_for(100ms);
  server.stop(eyes.pid);
  client.join();

  ASSERT_TRUE(response.outcome) << toJson(response);
  EXPECT_FALSE(response.ok);
  EXPECT_EQ(response.outcome->state, RestoreState::partial);
  EXPECT_EQ(response.outcome->total, 3);
  EXPECT_EQ(response.outcome->restored, 2);
  EXPECT_EQ(response.outcome->failed + response.outcome->skipped, 1);
  EXPECT_TRUE(app.command(LocalCommandRequest(Uuid::random(), LocalCommand::status)).ok);
}

TEST_F(DesktopIntegration, TheCommandSocketRefusesOtherUsersAndOutlivesMalformedRequests) {
  const DesktopProcess app(server.display());
  if (::geteuid() == 0) {
    EXPECT_FALSE(kadrel::testing::nobodyGetsAnAnswer(paths::commandSocket(x11::sessionName(server.display())),
                                                     toJson(LocalCommandRequest(Uuid::random(), LocalCommand::list))));
  }
  for (const std::string_view body : {"{", "[]", R"({"version":1,"id":"x","command":"list"})"}) {
    const LocalCommandResponse answer = fromJson<LocalCommandResponse>(app.commandBody(body));
    EXPECT_EQ(answer.error, LocalCommandError(LocalCommandError::invalidRequest)) << body;
  }
  EXPECT_TRUE(app.command(LocalCommandRequest(Uuid::random(), LocalCommand::status)).ok);
  EXPECT_EQ(::kill(app.pid(), 0), 0);
}

TEST_F(DesktopIntegration, KillingTheApplicationDuringSavesLosesNoScene) {
  open("xlogo", "300x200+100+100", "kept");
  Uuid id;
  {
    const DesktopProcess app(server.display());
    id = create(app, "Keep").id;
  }
  for (const auto delay : {15ms, 40ms, 90ms, 160ms}) {
    DesktopProcess app(server.display());
    std::atomic<bool> saving = true;
    std::thread saver([&] {
      try {
        while (saving) app.manage(ManagementRequest::record(id));
      } catch (const std::exception&) {
        // The application died under the request.
      }
    });
    std::this_thread::sleep_for(delay);
    EXPECT_EQ(app.end(SIGKILL), 128 + SIGKILL);
    saving = false;
    saver.join();
    const SceneStore::LoadResult loaded = SceneStore(paths::scenesFolder()).load();
    ASSERT_EQ(loaded.scenes.size(), 1u);
    EXPECT_EQ(loaded.scenes[0].id, id);
    EXPECT_EQ(loaded.scenes[0].name, "Keep");
  }
}

TEST_F(DesktopIntegration, ASecondInstanceRefusesAndSigtermEndsCleanly) {
  DesktopProcess app(server.display());
  DesktopProcess second(server.display(), false);
  EXPECT_EQ(second.wait(), 1);
  EXPECT_TRUE(app.command(LocalCommandRequest(Uuid::random(), LocalCommand::status)).ok);
  EXPECT_EQ(app.end(SIGTERM), 0);
  EXPECT_FALSE(std::filesystem::exists(paths::commandSocket(x11::sessionName(server.display()))));
  EXPECT_FALSE(std::filesystem::exists(paths::managementSocket(x11::sessionName(server.display()))));
}

// The scenes are the user's, so they have one writer: two instances under one
// home, on two displays or one display spelt two ways, would overwrite each
// other's saves.
TEST_F(DesktopIntegration, OneWriterPerSceneStoreWhateverTheDisplayOrItsSpelling) {
  open("xlogo", "300x200+100+100", "mine");
  DesktopProcess app(server.display());
  const Scene kept = create(app, "Mine");
  XServer other(XServer::Options{.monitors = {{"KADREL-OTHER", 0, 0, 1280, 720, true}}, .windowManager = false});
  for (const std::string& display : {"unix/" + server.display(), other.display()}) {
    DesktopProcess second(display, false);
    EXPECT_EQ(second.wait(), 1) << display;
  }
  EXPECT_EQ(SceneStore(paths::scenesFolder()).load().scenes, std::vector<Scene>{kept});
  EXPECT_TRUE(app.command(LocalCommandRequest(Uuid::random(), LocalCommand::status)).ok);
}

}  // namespace
}  // namespace kadrel::desktop::testing
