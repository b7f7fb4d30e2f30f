// kadrel-desktop starting the applications a scene needs and has no window
// of: from a desktop entry or from the recorded command line, each window
// placed as it appears, and a program that never shows a window counted
// failed once the settings' wait is over.

#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <thread>

#include <kadrel/LocalCommandRequest.hpp>

#include "DesktopTest.hpp"

namespace kadrel::desktop::testing {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

class Relaunching : public DesktopTest {
 protected:
  // The first window with `title`, once it shows.
  std::optional<WindowInfo> titled(std::string_view title) {
    view.dispatchPending([](Change) {});
    for (const WindowInfo& info : view.windows()) {
      if (info.title == title) return info;
    }
    return std::nullopt;
  }

  // Ends a program the test started and waits until its window is gone.
  void close(const Launched& program) {
    server.stop(program.pid);
    ASSERT_TRUE(waitUntil([&] { return !window(program.window); })) << "still open: " << program.window;
  }

  static void settings(std::string_view text) {
    const fs::path folder = fs::path(std::getenv("HOME")) / ".config" / "kadrel";
    fs::create_directories(folder);
    std::ofstream(folder / "config.toml") << text;
  }
};

TEST_F(Relaunching, ARestoreStartsMissingProgramsFromTheirEntryOrCommandLineAndPlacesThem) {
  // xlogo has an entry of its own in the user's data folder; xclock none.
  const fs::path entries = fs::path(std::getenv("HOME")) / ".local" / "share" / "applications";
  fs::create_directories(entries);
  std::ofstream(entries / "kadrel-test-logo.desktop")
      << "[Desktop Entry]\nType=Application\nName=Logo\nExec=xlogo -title logo-entry -geometry 200x150+50+700\n"
         "StartupWMClass=XLogo\n";
  const Launched logo = open("xlogo", "300x200+100+100", "logo-entry");
  const Launched clock = open("xclock", "150x150+2100+150", "clock-command");
  const Launched eyes = open("xeyes", "240x200+900+300", "eyes-open");
  place(logo.window, Rect{400, 300, 320, 220});
  const DesktopProcess app(server.display());
  const Scene scene = create(app, "Relaunch");
  ASSERT_EQ(scene.windows.size(), 3u);
  EXPECT_EQ(saved(scene, "logo-entry").launch->desktopEntry, "kadrel-test-logo.desktop");
  ASSERT_TRUE(saved(scene, "clock-command").launch->arguments);
  EXPECT_EQ(saved(scene, "clock-command").launch->arguments->front(), "xclock");

  close(logo);
  close(clock);
  place(eyes.window, Rect{1200, 600, 240, 200});

  // Without starting anything, only the open window goes back.
  const ManagementResponse openOnly = app.manage(ManagementRequest::restore(scene.id, false));
  ASSERT_TRUE(openOnly.ok && openOnly.outcome) << openOnly.error.value_or("");
  EXPECT_EQ(openOnly.outcome->restored, 1);
  EXPECT_EQ(openOnly.outcome->skipped, 2) << ::testing::PrintToString(openOnly.outcome->details);
  std::this_thread::sleep_for(1s);
  EXPECT_FALSE(titled("logo-entry"));
  EXPECT_FALSE(titled("clock-command"));

  place(eyes.window, Rect{1200, 600, 240, 200});
  const RestoreOutcome outcome = restore(app, scene);
  EXPECT_EQ(outcome.state, RestoreState::completed) << ::testing::PrintToString(outcome.details);
  EXPECT_EQ(outcome.restored, 3);
  for (const char* title : {"logo-entry", "clock-command", "eyes-open"}) {
    const std::optional<WindowInfo> live = titled(title);
    ASSERT_TRUE(live) << title << " is not open";
    EXPECT_TRUE(near(live->frame, saved(scene, title).frame)) << title << " at " << toJson(live->frame);
  }
  for (const char* started :
       {"Started XLogo, which had no open window.", "Started XClock, which had no open window."}) {
    EXPECT_NE(std::find(outcome.details.begin(), outcome.details.end(), started), outcome.details.end()) << started;
  }
}

TEST_F(Relaunching, AProgramThatNeverShowsAWindowFailsOnceTheWaitIsOverAndTheRestIsPlacedFirst) {
  settings("restore-wait = 3\n");
  const Launched eyes = open("xeyes", "240x200+900+300", "eyes-open");
  Scene scene;
  {
    const DesktopProcess recorder(server.display());
    scene = create(recorder, "Waiting");
  }
  ASSERT_EQ(scene.windows.size(), 1u);
  // Two windows of a program that starts and shows nothing: started once.
  const fs::path starts = fs::path(std::getenv("HOME")) / "starts";
  for (const char* title : {"never-one", "never-two"}) {
    SavedWindow ghost(Uuid::random(), "Ghost", "Ghost", std::nullopt, title, "KADREL-LEFT", Rect{100, 100, 300, 200});
    ghost.launch = WindowLaunch{
        std::nullopt, std::vector<std::string>{"sh", "-c", "echo started >> " + starts.string() + "; sleep 30"},
        std::nullopt};
    scene.windows.push_back(std::move(ghost));
  }
  scene.id = Uuid::random();
  scene.name = "Ghosts";
  SceneStore store(paths::scenesFolder());
  std::vector<Scene> scenes = store.load().scenes;
  scenes.push_back(scene);
  store.save(scenes);
  const DesktopProcess app(server.display());  // reads the stored scene
  place(eyes.window, Rect{1300, 500, 240, 200});

  const auto started = std::chrono::steady_clock::now();
  std::future<RestoreOutcome> restoring = std::async(std::launch::async, [&] { return restore(app, scene); });
  // The open window is placed while the program is still awaited.
  EXPECT_TRUE(waitUntil([&] { return near(window(eyes.window)->frame, scene.windows[0].frame); }, 2s));
  EXPECT_EQ(restoring.wait_for(0s), std::future_status::timeout);
  const RestoreOutcome outcome = restoring.get();
  const auto took = std::chrono::steady_clock::now() - started;
  EXPECT_GE(took, 2500ms);
  EXPECT_LT(took, 10s);
  EXPECT_EQ(outcome.restored, 1);
  EXPECT_EQ(outcome.failed, 2) << ::testing::PrintToString(outcome.details);
  EXPECT_EQ(outcome.state, RestoreState::partial);
  const std::string never = "Kadrel started Ghost, but \"never-two\" (Ghost) did not appear within 3 seconds.";
  EXPECT_NE(std::find(outcome.details.begin(), outcome.details.end(), never), outcome.details.end())
      << ::testing::PrintToString(outcome.details);
  std::ifstream counted(starts);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(counted), {}), "started\n");
}

}  // namespace
}  // namespace kadrel::desktop::testing
