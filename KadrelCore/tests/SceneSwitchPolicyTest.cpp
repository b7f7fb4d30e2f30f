/*
 * Tests SceneSwitchPolicy's decisions for switching scenes. These cover picking a default display,
 * choosing the default member windows, deciding when a restore allows clearing other windows,
 * finding which windows to clear, and undoing visibility changes. Several cases spell an id in
 * both composed and decomposed Unicode to show that canonically equivalent ids are treated as
 * equal.
 */
#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <string>
#include <vector>

#include "kadrel/SceneSwitchPolicy.hpp"

namespace kadrel {
namespace {

using Ids = std::vector<std::string>;

TEST(SceneSwitchPolicy, DefaultDisplayKeepsTheExistingOneOrNothing) {
  const std::optional<std::string> none;
  struct Case {
    std::optional<std::string> existing;
    std::optional<std::string> invoked;
    Ids available;
    std::optional<std::string> expected;
  };
  // An existing display is kept only while it is available; if it is gone, the result is nothing
  // rather than the invoked one. With no existing display, the invoked one is used if available,
  // otherwise the first available, and an empty list gives nothing. A composed existing id matches
  // its decomposed spelling and comes back composed.
  for (const Case& c : std::vector<Case>{
           {"X", "Y", {"Y"}, none},  // a scene whose display is gone does not move
           {"X", "Y", {"Y", "X"}, "X"},
           {none, "Y", {"W", "Y"}, "Y"},
           {none, "Z", {"Y", "W"}, "Y"},
           {none, none, {"W", "Y"}, "W"},
           {none, "Y", {}, none},
           {"Caf\u00e9", none, {"Cafe\u0301"}, "Caf\u00e9"},
       }) {
    EXPECT_EQ(SceneSwitchPolicy::defaultDisplay(c.existing, c.invoked, c.available), c.expected)
        << c.existing.value_or("-") << " " << c.invoked.value_or("-");
  }
}

TEST(SceneSwitchPolicy, DefaultMembersAreWindowsKnownToBeOnScreen) {
  // Going by the case names, only windows known to be neither minimized nor in a hidden app count
  // as members. Full screen still counts, and an unknown minimized state leaves a window out. The
  // decomposed id comes back composed.
  const std::vector<SceneWindowState> windows{
      {"shown", "D", false, false, false},          {"fullScreen", "D", false, false, true},
      {"unknown", "D", std::nullopt, false, false}, {"minimized", "D", true, false, false},
      {"hiddenApp", "D", false, true, false},       {"Cafe\u0301", "D", false, false, false},
  };
  EXPECT_EQ(SceneSwitchPolicy::defaultMembers(windows), (std::set<std::string>{"shown", "fullScreen", "Caf\u00e9"}));
}

TEST(SceneSwitchPolicy, CanClearOnlyAfterACompleteVerifiedRestore) {
  // Clearing needs a nonzero total, every window restored, none failed or skipped, and all three
  // checks true. Each case below breaks exactly one of these.
  EXPECT_TRUE(SceneSwitchPolicy::canClear(3, 3, 0, 0, true, true, true));
  struct Case {
    std::int64_t total, restored, failed, skipped;
    bool associated, stable, focusVerified;
  };
  for (const Case& c : std::vector<Case>{
           {0, 0, 0, 0, true, true, true},  // nothing restored is not a success
           {3, 2, 0, 0, true, true, true},
           {3, 3, 1, 0, true, true, true},
           {3, 3, 0, 1, true, true, true},
           {3, 3, 0, 0, false, true, true},
           {3, 3, 0, 0, true, false, true},
           {3, 3, 0, 0, true, true, false},
       }) {
    EXPECT_FALSE(
        SceneSwitchPolicy::canClear(c.total, c.restored, c.failed, c.skipped, c.associated, c.stable, c.focusVerified))
        << c.total << " " << c.restored << " " << c.failed << " " << c.skipped;
  }
}

TEST(SceneSwitchPolicy, NonmembersClearsVisibleOutsidersOnTheSceneDisplays) {
  const std::vector<SceneWindowState> windows{
      {"member", "D", false, false, false},         {"outsider", "D", false, false, true},
      {"unknown", "D", std::nullopt, false, false},  // not a default member, yet cleared
      {"minimized", "D", true, false, false},       {"hiddenApp", "D", false, true, false},
      {"otherDisplay", "E", false, false, false},   {"Cafe\u0301", "Disp\u00e9", false, false, false},
  };
  const std::set<std::string> members{"member", "Caf\u00e9"};
  const std::set<std::string> displays{"D", "Dispe\u0301"};

  // Windows on a scene display that are not members and are not known to be hidden get cleared,
  // including one whose minimized state is unknown. Minimized, hidden-app and other-display
  // windows stay, and ids match across Unicode spellings. A false last flag yields nothing to
  // clear.
  EXPECT_EQ(SceneSwitchPolicy::nonmembers(windows, members, displays, true),
            (std::vector<SceneWindowState>{windows[1], windows[2]}));
  EXPECT_TRUE(SceneSwitchPolicy::nonmembers(windows, members, displays, false).empty());
  EXPECT_TRUE(SceneSwitchPolicy::defaultMembers({windows[2]}).empty());
}

TEST(SceneSwitchPolicy, UndoVisibilityKeepsTheFirstChangePerWindow) {
  const std::vector<VisibilityChange> changes{
      {"a", false}, {"b", true}, {"a", true}, {"Caf\u00e9", true}, {"Cafe\u0301", false}};
  // Only each window's first change is kept, in the order each window first appears. The two
  // spellings of Café count as one window.
  EXPECT_EQ(SceneSwitchPolicy::undoVisibility(changes),
            (std::vector<VisibilityChange>{{"a", false}, {"b", true}, {"Caf\u00e9", true}}));
}

}  // namespace
}  // namespace kadrel
