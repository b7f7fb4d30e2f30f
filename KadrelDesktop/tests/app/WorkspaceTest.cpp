/*
 * Tests how WorkspacePlacement maps a recorded workspace onto the current ones, records a window's
 * workspace, and works out which workspaces a scene uses and which open windows lie on them. A
 * restore through the fixture then checks that windows go back to their recorded workspaces and
 * that only other windows on those workspaces are minimized. A Workspaces value here reads as a
 * count, the current index and a list of names, which may be shorter or longer than the count.
 */
#include <gtest/gtest.h>

#include <kadrel/Scene.hpp>

#include "DesktopFixture.hpp"
#include "app/WorkspacePlacement.hpp"

namespace kadrel::desktop::testing {
namespace {

// Windows shown on every workspace carry this value, and target passes it through unchanged.
constexpr std::int64_t kEvery = WindowInfo::kEveryWorkspace;
using Choice = WorkspaceBehaviour;

TEST(WorkspacePlacement, SavedWorkspacesAreFoundByNameThenByCappedIndex) {
  // Four workspaces with the second one current and the third unnamed.
  const Workspaces four{4, 1, {"Mail", "Code", "", "Chat"}};
  struct Case {
    const char* what;
    std::optional<WindowWorkspace> saved;
    Workspaces now;
    Choice choice;
    std::optional<std::int64_t> target;
  };
  // Worked through: "Chat" is found at index 3 although 0 was saved; "Music" is missing, so index
  // 2 is used; 9 is capped at count minus one, which is 3. A name is matched only among the first
  // count names, so "Extra" at index 1 of a one-workspace list falls back to index 0.
  const Case cases[] = {
      {"by name, though the number changed", WindowWorkspace{0, "Chat"}, four, Choice::saved, 3},
      {"by number when the name is gone", WindowWorkspace{2, "Music"}, four, Choice::saved, 2},
      {"unnamed by number", WindowWorkspace{1, std::nullopt}, four, Choice::saved, 1},
      {"capped at the last", WindowWorkspace{9, std::nullopt}, four, Choice::saved, 3},
      {"an empty name is no name", WindowWorkspace{3, ""}, four, Choice::saved, 3},
      {"names past the count do not count", WindowWorkspace{0, "Extra"}, Workspaces{1, 0, {"One", "Extra"}},
       Choice::saved, 0},
      {"every workspace stays so", WindowWorkspace{}, four, Choice::saved, kEvery},
      {"the current one when chosen", WindowWorkspace{3, "Chat"}, four, Choice::current, 1},
      {"every workspace, whatever is chosen", WindowWorkspace{}, four, Choice::current, kEvery},
      {"nothing recorded", std::nullopt, four, Choice::saved, std::nullopt},
      {"no workspaces now", WindowWorkspace{1, "Code"}, Workspaces{}, Choice::saved, std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(WorkspacePlacement::target(c.saved, c.now, c.choice), c.target) << c.what;
}

TEST(WorkspacePlacement, RecordsTheNumberAndNameAndSelectsTheScenesWorkspaces) {
  const Workspaces three{3, 0, {"Mail", ""}};
  WindowInfo window;
  window.workspace = 0;
  // The name comes from the list at the window's index, and index 2 lies past the two names, so it
  // records none.
  EXPECT_EQ(WorkspacePlacement::record(window, three), (WindowWorkspace{0, "Mail"}));
  window.workspace = 2;
  EXPECT_EQ(WorkspacePlacement::record(window, three), (WindowWorkspace{2, std::nullopt}));
  window.workspace = kEvery;
  // With no workspaces at all, or a window with none, nothing is recorded.
  EXPECT_EQ(WorkspacePlacement::record(window, three), WindowWorkspace{});
  EXPECT_EQ(WorkspacePlacement::record(window, Workspaces{}), std::nullopt);
  window.workspace.reset();
  EXPECT_EQ(WorkspacePlacement::record(window, three), std::nullopt);

  Scene scene;
  scene.windows.resize(3);
  scene.windows[0].workspace = WindowWorkspace{0, "Mail"};
  scene.windows[1].workspace = WindowWorkspace{1, std::nullopt};
  scene.windows[2].workspace = WindowWorkspace{};
  // Window 0 gives 0 and window 1 gives 1. The window on every workspace adds nothing to the set.
  const auto used = WorkspacePlacement::sceneWorkspaces(scene, three, Choice::saved);
  EXPECT_EQ(used, (std::set<std::int64_t>{0, 1}));
  EXPECT_EQ(WorkspacePlacement::sceneWorkspaces(scene, three, Choice::current), (std::set<std::int64_t>{0}));

  // open[3] has no workspace. onWorkspaces keeps it and the every-workspace window, and drops only
  // id 2, whose workspace 2 is outside {0, 1}.
  std::vector<WindowInfo> open(4);
  open[0].workspace = 0;
  open[1].workspace = 2;
  open[2].workspace = kEvery;
  open[0].id = 1, open[1].id = 2, open[2].id = 3, open[3].id = 4;
  std::vector<std::uint32_t> kept;
  for (const WindowInfo& w : WorkspacePlacement::onWorkspaces(open, used)) kept.push_back(w.id);
  EXPECT_EQ(kept, (std::vector<std::uint32_t>{1, 3, 4}));

  scene.windows[0].workspace.reset();  // a window recorded without one stays on the workspace shown
  // The unrecorded window counts as the current workspace 2, which gives {1, 2}.
  EXPECT_EQ(WorkspacePlacement::sceneWorkspaces(scene, Workspaces{3, 2, {}}, Choice::saved),
            (std::set<std::int64_t>{1, 2}));
  scene.windows[1] = scene.windows[2];  // only windows on every workspace: every workspace is the scene's
  scene.windows[0] = scene.windows[2];
  EXPECT_EQ(WorkspacePlacement::sceneWorkspaces(scene, three, Choice::saved), std::nullopt);
  EXPECT_EQ(WorkspacePlacement::sceneWorkspaces(scene, Workspaces{}, Choice::saved), std::nullopt);
  // No set means no limit, so every open window is kept.
  EXPECT_EQ(WorkspacePlacement::onWorkspaces(open, std::nullopt).size(), 4u);
}

using WorkspaceRestore = DesktopFixture;

TEST_F(WorkspaceRestore, WindowsGoBackToTheirWorkspacesAndASwitchClearsOnlyThose) {
  windows.setWorkspaces(Workspaces{3, 0, {"One", "Two", "Three"}});
  const std::uint32_t mail = windows.open("org.mail", "Inbox", Rect{100, 100, 400, 300});
  const std::uint32_t term = windows.open("org.term", "shell", Rect{500, 200, 300, 200});
  windows.moveToWorkspace(term, 1);
  const Scene scene = create("Work", std::vector<std::string>{"A"});
  ASSERT_EQ(scene.windows.size(), 2u);
  EXPECT_EQ(scene.windows[0].workspace, (WindowWorkspace{0, "One"}));
  EXPECT_EQ(scene.windows[1].workspace, (WindowWorkspace{1, "Two"}));

  // Both recorded windows are moved off their workspaces, so the restore has to move them back.
  windows.moveToWorkspace(mail, 2);
  windows.moveToWorkspace(term, 0);
  const std::uint32_t onOne = windows.open("org.view", "photo", Rect{10, 30, 100, 100});
  windows.moveToWorkspace(onOne, 0);
  const std::uint32_t onThree = windows.open("org.edit", "notes", Rect{10, 30, 100, 100});
  windows.moveToWorkspace(onThree, 2);

  const std::optional<RestoreOutcome> outcome = restore(scene);
  ASSERT_TRUE(outcome);
  EXPECT_EQ(outcome->state, RestoreState::completed) << ::testing::PrintToString(outcome->details);
  EXPECT_EQ(windows.find(mail)->workspace, 0);
  EXPECT_EQ(windows.find(term)->workspace, 1);
  // The scene uses the first two workspaces: only their other windows are cleared.
  EXPECT_TRUE(windows.find(onOne)->minimized);
  // onThree is on workspace 2, outside the scene's {0, 1}, so the switch leaves it alone.
  EXPECT_FALSE(windows.find(onThree)->minimized);
}

}  // namespace
}  // namespace kadrel::desktop::testing
