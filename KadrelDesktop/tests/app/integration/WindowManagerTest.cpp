// kadrel-desktop with the window manager it finds: none at all, a tiling one
// that places every window itself, and one replaced while the application
// runs.

#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <iterator>
#include <thread>

#include <kadrel/testing/TemporaryDirectory.hpp>

#include "DesktopTest.hpp"

namespace kadrel::desktop::testing {
namespace {

using namespace std::chrono_literals;

std::string readAll(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// No manager ever ran, and one that died leaving its announcement behind:
// the root names a check window that is gone.
TEST(WithoutAWindowManager, KadrelDesktopSaysItNeedsOneSupportingEwmhAndExitsOne) {
  for (const bool staleAnnouncement : {false, true}) {
    kadrel::testing::TemporaryHome home;
    XServer server(XServer::Options{.windowManager = false});
    if (staleAnnouncement) {
      xcb_connection_t* c = server.connection();
      const char* name = "_NET_SUPPORTING_WM_CHECK";
      xcb_intern_atom_reply_t* atom =
          xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr);
      ASSERT_NE(atom, nullptr);
      const std::uint32_t gone = server.root() + 0x12345;
      xcb_change_property(c, XCB_PROP_MODE_REPLACE, server.root(), atom->atom, XCB_ATOM_WINDOW, 32, 1, &gone);
      std::free(atom);
      server.sync();
    }
    const kadrel::testing::TemporaryDirectory capture;
    DesktopProcess app(server.display(), false, capture / "errors");
    EXPECT_EQ(app.wait(), 1) << "stale announcement: " << staleAnnouncement;
    const std::string errors = readAll(capture / "errors");
    EXPECT_NE(errors.find("needs a window manager supporting EWMH"), std::string::npos) << errors;
    EXPECT_EQ(std::count(errors.begin(), errors.end(), '\n'), 1) << errors;
  }
}

class UnderATilingManager : public DesktopTest {
 protected:
  UnderATilingManager() : DesktopTest(XServer::Options{.manager = "i3"}) {}

  // Whether the windows come to rest: no change for `quiet` within `limit`.
  // Something that keeps moving them (the application against the manager)
  // never lets them.
  bool settles(std::chrono::milliseconds quiet, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    auto calmSince = std::chrono::steady_clock::now();
    while (std::chrono::steady_clock::now() < deadline) {
      view.dispatchPending([&](Change change) {
        if (change.kind == Change::windows) calmSince = std::chrono::steady_clock::now();
      });
      if (std::chrono::steady_clock::now() - calmSince >= quiet) return true;
      std::this_thread::sleep_for(20ms);
    }
    return false;
  }
};

// i3 tiles every window and ignores requests to move one: the restore asks
// once, reports what did not land and why, and then leaves the windows
// alone; a switch ends too, though i3 minimises nothing.
TEST_F(UnderATilingManager, WindowsItCannotPlaceAreReportedFailedAndNothingLoops) {
  const Launched logo = open("xlogo", "300x200+100+100", "logo-tiled");
  open("xeyes", "240x200+500+100", "eyes-tiled");
  const DesktopProcess app(server.display());
  const Scene scene = create(app, "Tiles");
  ASSERT_EQ(scene.windows.size(), 2u);
  // A third window makes i3 tile the first two narrower than they were saved.
  open("xclock", "150x150+900+100", "clock-tiled");
  ASSERT_TRUE(waitUntil([&] { return !near(window(logo.window)->frame, saved(scene, "logo-tiled").frame); }));

  const RestoreOutcome outcome = restore(app, scene);
  EXPECT_NE(outcome.state, RestoreState::completed);
  EXPECT_EQ(outcome.failed, 2) << ::testing::PrintToString(outcome.details);
  for (const std::string title : {"logo-tiled", "eyes-tiled"}) {
    EXPECT_TRUE(std::any_of(outcome.details.begin(), outcome.details.end(),
                            [&](const std::string& detail) {
                              return detail.find(title) != std::string::npos &&
                                     detail.find("did not take its saved frame") != std::string::npos;
                            }))
        << title << ": " << ::testing::PrintToString(outcome.details);
  }
  EXPECT_TRUE(settles(1500ms, 5s));

  ASSERT_TRUE(app.command(LocalCommandRequest(Uuid::random(), LocalCommand::select, scene.id)).ok);
  ASSERT_TRUE(waitUntil(
      [&] {
        const LocalCommandResponse status = app.command(LocalCommandRequest(Uuid::random(), LocalCommand::status));
        return status.status && !status.status->busy;
      },
      10s));
  EXPECT_TRUE(settles(1500ms, 5s));
  EXPECT_EQ(::kill(app.pid(), 0), 0);
}

class WhenTheWindowManagerIsReplaced : public DesktopTest, public ::testing::WithParamInterface<std::string> {
 protected:
  WhenTheWindowManagerIsReplaced() : DesktopTest(XServer::Options{.manager = "openbox"}) {}
};

INSTANTIATE_TEST_SUITE_P(, WhenTheWindowManagerIsReplaced, ::testing::Values("openbox", "icewm", "fluxbox"),
                         [](const ::testing::TestParamInfo<std::string>& info) { return "by_" + info.param; });

// openbox --replace and icewm --replace take the screen over from the running
// openbox; fluxbox starts once openbox has ended. Either way the application
// goes on with the new manager: a scene recorded under the old one is
// restored under the new one, its decorations and panels counted.
TEST_P(WhenTheWindowManagerIsReplaced, TheApplicationCarriesOnWithTheNewOne) {
  const Launched logo = open("xlogo", "300x200+100+100", "logo-kept");
  const Launched eyes = open("xeyes", "240x200+2100+150", "eyes-kept");
  const DesktopProcess app(server.display());
  const Scene scene = create(app, "Before");
  ASSERT_EQ(scene.windows.size(), 2u);

  server.replaceWindowManager(GetParam());
  ASSERT_TRUE(waitUntil([&] { return window(logo.window) && window(eyes.window); }, 10s));
  place(logo.window, Rect{600, 500, 400, 300});
  place(eyes.window, Rect{2600, 600, 300, 250});

  const RestoreOutcome outcome = restore(app, scene);
  EXPECT_EQ(outcome.state, RestoreState::completed) << ::testing::PrintToString(outcome.details);
  // Where the new manager's panels leave room (icewm's taskbar takes some).
  const std::vector<Display> displays = view.displays();
  EXPECT_TRUE(near(window(logo.window)->frame, *scene.destination(saved(scene, "logo-kept"), displays)));
  EXPECT_TRUE(near(window(eyes.window)->frame, *scene.destination(saved(scene, "eyes-kept"), displays)));
}

}  // namespace
}  // namespace kadrel::desktop::testing
