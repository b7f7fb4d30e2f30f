#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include "kadrel/BrowserAssociation.hpp"
#include "kadrel/Scene.hpp"

namespace kadrel {
namespace {

const std::string kProfile = "6F9619FF-8B86-4011-B42D-00C04FC964FF";
const std::string kGroup = "11111111-2222-4333-8444-555555555555";
const Rect kFrame{100, 50, 1200, 800};

BrowserWindowSnapshot snapshot(std::string title, Rect frame = kFrame) {
  return BrowserWindowSnapshot{
      .profileID = kProfile,
      .token = Uuid::random().text(),
      .title = std::move(title),
      .frame = frame,
      .tabs = {BrowserTab{Uuid::random().text(), "https://example.com/", false, std::nullopt}},
      .groups = {},
      .selectedIndex = 0,
  };
}

BrowserWindowSnapshot pinnedSnapshot(std::string title) {
  BrowserWindowSnapshot s = snapshot(std::move(title));
  s.tabs.front().pinned = true;
  return s;
}

BrowserWindowSnapshot groupedSnapshot(std::string title, std::vector<std::string> groupTitles = {"Reading"}) {
  BrowserWindowSnapshot s = snapshot(std::move(title));
  s.tabs.front().group = kGroup;
  // Only the first group with the tab's token counts.
  for (std::string& groupTitle : groupTitles)
    s.groups.push_back(BrowserGroup{kGroup, std::move(groupTitle), "blue", false});
  return s;
}

SavedWindow window(std::string title, Rect frame = kFrame, std::string bundleID = "com.google.Chrome") {
  return SavedWindow(Uuid::random(), std::move(bundleID), "Google Chrome", std::nullopt, std::move(title), "main",
                     frame);
}

bool pairs(const SavedWindow& w, const BrowserWindowSnapshot& s) {
  return BrowserAssociation::match({w}, {s}).contains(w.id);
}

TEST(BrowserAssociation, RecognisesTheTitlesTheBrowserShows) {
  struct Case {
    BrowserWindowSnapshot snapshot;
    std::string title;
    bool paired;
  };
  const std::vector<Case> cases{
      {snapshot("Inbox"), "Inbox", true},
      {snapshot("Inbox"), "Inbox - Google Chrome", true},
      {snapshot("Inbox"), "Inbox - Google Chrome - Work", true},
      {snapshot("Inbox"), "Inbox - High memory usage - 1.2 GB - Google Chrome", true},
      {snapshot("Inbox"), "Inbox - High memory usage - 850 MB - Google Chrome - Personal profile", true},
      {snapshot("Inbox"), "Inbox - High memory usage - 3,5 KB - Google Chrome", true},
      {snapshot("Café"), "Cafe\u0301 - Google Chrome", true},  // canonically equivalent title
      {snapshot("Inbox"), "Inbox - Google Chrome extra", false},
      {snapshot("Inbox"), "Inbox \u2013 Google Chrome", false},  // en dash
      {snapshot("Inbox"), "Inbox - Google Chrome - ", false},
      {snapshot("Inbox"), "Inbox - Google Chrome - Work\nshop", false},
      {snapshot("Inbox"), "Inbox - High memory usage - 1.2 TB - Google Chrome", false},
      {snapshot("Inbox"), "Inbox - High memory usage - .5 GB - Google Chrome", false},
      {snapshot("Inbox"), "Inbox (2) - Google Chrome", false},
      {snapshot("Inbox"), "inbox - Google Chrome", false},
      {snapshot(""), "", false},
      {snapshot(""), " - Google Chrome", false},
      {pinnedSnapshot("Inbox"), "Inbox - Pinned - Google Chrome", true},
      {pinnedSnapshot("Inbox"), "Inbox - Pinned - High memory usage - 2 GB - Google Chrome - Work", true},
      {pinnedSnapshot("Inbox"), "Inbox - Google Chrome", true},
      {snapshot("Inbox"), "Inbox - Pinned - Google Chrome", false},
      {groupedSnapshot("Plan"), "Plan - Part of group Reading - Google Chrome", true},
      {groupedSnapshot("Plan", {""}), "Plan - Part of group  - Google Chrome", true},
      {groupedSnapshot("Plan"), "Plan - Part of group Work - Google Chrome", false},
      {groupedSnapshot("Plan", {"Reading", "Work"}), "Plan - Part of group Work - Google Chrome", false},
      {snapshot("Plan"), "Plan - Part of group Reading - Google Chrome", false},
  };
  for (const Case& c : cases) EXPECT_EQ(pairs(window(c.title), c.snapshot), c.paired) << c.title;
}

TEST(BrowserAssociation, FramesMayDifferByAtMostFourPointsEach) {
  struct Case {
    Rect frame;
    bool paired;
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const std::vector<Case> cases{
      {Rect{104, 50, 1200, 800}, true},     {Rect{96, 46, 1196, 804}, true},  {Rect{104.01, 50, 1200, 800}, false},
      {Rect{100, 50, 1200, 795.99}, false}, {Rect{100, 50, nan, 800}, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(pairs(window("Inbox - Google Chrome", c.frame), snapshot("Inbox")), c.paired)
        << c.frame.x << " " << c.frame.y << " " << c.frame.width << " " << c.frame.height;
  }
}

TEST(BrowserAssociation, NeverGuessesBetweenTwoThatFit) {
  const BrowserWindowSnapshot inbox = snapshot("Inbox");
  const BrowserWindowSnapshot plan = snapshot("Plan", Rect{1300, 50, 900, 800});
  const SavedWindow planWindow = window("Plan - Google Chrome", plan.frame);

  // Two windows fit one snapshot: neither is paired; the unrelated pair stands.
  const SavedWindow first = window("Inbox - Google Chrome");
  const SavedWindow second = window("Inbox - Google Chrome - Work");
  auto result = BrowserAssociation::match({first, second, planWindow}, {inbox, plan});
  EXPECT_EQ(result.size(), 1u);
  EXPECT_TRUE(result.contains(planWindow.id));

  // Two snapshots fit one window.
  result = BrowserAssociation::match({first, planWindow}, {inbox, snapshot("Inbox", Rect{102, 50, 1200, 800}), plan});
  EXPECT_EQ(result.size(), 1u);
  EXPECT_TRUE(result.contains(planWindow.id));

  // A window of another browser never takes part, however well it fits.
  result =
      BrowserAssociation::match({window("Inbox - Google Chrome", kFrame, "com.microsoft.edgemac"), first}, {inbox});
  ASSERT_EQ(result.size(), 1u);
  BrowserWindowSnapshot expected = inbox;
  expected.preferredFocus = true;  // the one pair is also the one focused last
  EXPECT_EQ(result.at(first.id), expected);
}

TEST(BrowserAssociation, MarksTheWindowFocusedLast) {
  std::vector<BrowserWindowSnapshot> snapshots;
  std::vector<SavedWindow> windows;
  for (const std::optional<double> focus : {std::optional(5.0), std::optional<double>(), std::optional(7.0)}) {
    const Rect frame{static_cast<double>(windows.size()) * 1000, 0, 900, 700};
    snapshots.push_back(snapshot("Window " + std::to_string(windows.size()), frame));
    snapshots.back().focusTimestamp = focus;
    snapshots.back().preferredFocus = true;  // as reported; the association decides afresh
    windows.push_back(window(snapshots.back().title + " - Google Chrome", frame));
  }
  std::map<Uuid, BrowserWindowSnapshot> result = BrowserAssociation::match(windows, snapshots);
  ASSERT_EQ(result.size(), 3u);
  EXPECT_FALSE(result.at(windows[0].id).preferredFocus);
  EXPECT_FALSE(result.at(windows[1].id).preferredFocus);
  EXPECT_TRUE(result.at(windows[2].id).preferredFocus);

  for (BrowserWindowSnapshot& s : snapshots) s.focusTimestamp = std::nullopt;
  result = BrowserAssociation::match(windows, snapshots);
  int focused = 0;
  for (const auto& [id, s] : result) focused += s.preferredFocus ? 1 : 0;
  EXPECT_EQ(focused, 1);

  EXPECT_TRUE(BrowserAssociation::match({}, snapshots).empty());
}

}  // namespace
}  // namespace kadrel
