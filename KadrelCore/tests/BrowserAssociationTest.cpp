/*
 * Tests BrowserAssociation::match, which pairs saved browser windows with the window snapshots a
 * browser reports, by title and frame. Fixed cases cover the suffixes accepted after a snapshot
 * title, a four-point frame tolerance, refusal whenever a window or snapshot fits more than one
 * partner, and marking the pair focused last. A plain pair-by-pair reference, referenceMatch, is
 * then held against match on randomly generated pools.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "kadrel/BrowserAssociation.hpp"
#include "kadrel/Scene.hpp"
#include "text/Regex.hpp"
#include "text/Text.hpp"

namespace kadrel {
namespace {

const std::string kProfile = "6F9619FF-8B86-4011-B42D-00C04FC964FF";
const std::string kGroup = "11111111-2222-4333-8444-555555555555";
// Both sides default to this frame, so a pair fits on frame unless a test moves one side.
const Rect kFrame{100, 50, 1200, 800};

// One unpinned, ungrouped tab, selected at index 0, and a fresh random token. Two snapshots are
// therefore different browser windows even with equal titles and frames.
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
  // Tab 0 is the selected tab, so the pinned marker applies to it.
  s.tabs.edit(0, [](BrowserTab& tab) { tab.pinned = true; });
  return s;
}

// All groups get the same token, kGroup, so the title of the first one decides the accepted
// marker.
BrowserWindowSnapshot groupedSnapshot(std::string title, std::vector<std::string> groupTitles = {"Reading"}) {
  BrowserWindowSnapshot s = snapshot(std::move(title));
  s.tabs.edit(0, [](BrowserTab& tab) { tab.group = kGroup; });
  // Only the first group with the tab's token counts.
  for (std::string& groupTitle : groupTitles)
    s.groups.push_back(BrowserGroup{kGroup, std::move(groupTitle), "blue", false});
  return s;
}

// The default bundle ID is the only one that takes part. Any other keeps the window out of
// matching.
SavedWindow window(std::string title, Rect frame = kFrame, std::string bundleID = "com.google.Chrome") {
  return SavedWindow(Uuid::random(), std::move(bundleID), "Google Chrome", std::nullopt, std::move(title), "main",
                     frame);
}

// One window against one snapshot, so nothing else can compete and only the title and frame tests
// decide.
bool pairs(const SavedWindow& w, const BrowserWindowSnapshot& s) {
  return BrowserAssociation::match({w}, {s}).contains(w.id);
}

TEST(BrowserAssociation, RecognisesTheTitlesTheBrowserShows) {
  struct Case {
    BrowserWindowSnapshot snapshot;
    std::string title;
    bool paired;
  };
  // Rejected cases include an en dash, a trailing " - ", a line break in the trailing name, a TB
  // unit, a number starting with a dot, a lower-case first letter and any empty title. A pinned
  // tab accepts the title with or without the marker. A group marker must name the first group
  // with the tab's token, which is why "Work" fails after "Reading".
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
  // The tolerance is inclusive: an x off by 4 pairs, 4.01 does not, and a height 795.99 is also
  // 4.01 off. A NaN width fails because comparisons with NaN are false.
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
  // Placed at x 1300, so it never fits the Inbox windows and always forms the one clean pair.
  const BrowserWindowSnapshot plan = snapshot("Plan", Rect{1300, 50, 900, 800});
  const SavedWindow planWindow = window("Plan - Google Chrome", plan.frame);

  // Two windows fit one snapshot: neither is paired; the unrelated pair stands.
  const SavedWindow first = window("Inbox - Google Chrome");
  const SavedWindow second = window("Inbox - Google Chrome - Work");
  // first and second both fit inbox, so inbox is withheld from both.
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
  // Frames 1000 points apart keep each window fitting only its own snapshot. Focus times 5, none
  // and 7 make the third window win.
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

  // Without any timestamps exactly one pair is still marked, whichever comes first.
  for (BrowserWindowSnapshot& s : snapshots) s.focusTimestamp = std::nullopt;
  result = BrowserAssociation::match(windows, snapshots);
  int focused = 0;
  for (const auto& [id, s] : result) focused += s.preferredFocus ? 1 : 0;
  EXPECT_EQ(focused, 1);

  // With no windows there is nothing to pair or mark.
  EXPECT_TRUE(BrowserAssociation::match({}, snapshots).empty());
}

// The rules written pair by pair, as plainly as they read, to hold the
// association's indexing to.
bool referenceTitleTest(std::string_view ax, const BrowserWindowSnapshot& s) {
  // An empty snapshot title never pairs, not even with an empty window title.
  if (s.title.empty()) return false;
  if (text::equal(ax, s.title)) return true;
  if (!text::hasPrefix(ax, s.title)) return false;
  // The snapshot title is removed by its character count, leaving only the suffix to check.
  std::string_view rest = text::dropFirstCharacters(ax, text::characterCount(s.title));
  // Markers are considered only when selectedIndex names an existing tab. Otherwise only the plain
  // suffixes remain.
  if (s.selectedIndex >= 0 && static_cast<std::size_t>(s.selectedIndex) < s.tabs.size()) {
    const BrowserTabView tab = s.tabs[static_cast<std::size_t>(s.selectedIndex)];
    if (tab.pinned && text::hasPrefix(rest, " - Pinned")) {
      // 9 is the character length of " - Pinned".
      rest = text::dropFirstCharacters(rest, 9);
    } else if (tab.group) {
      // Only the first group whose token equals the tab's is tried; the break ends the search
      // whether or not its marker matched. An empty group title leaves a marker ending in a space,
      // hence the two spaces in the fixed case.
      for (const BrowserGroup& group : s.groups) {
        if (!text::equal(group.token, *tab.group)) continue;
        const std::string marker = " - Part of group " + group.title;
        if (text::hasPrefix(rest, marker)) rest = text::dropFirstCharacters(rest, text::characterCount(marker));
        break;
      }
    }
  }
  // An optional memory notice (digits, an optional "." or "," fraction, then KB, MB or GB), then
  // the browser-name suffix, then optionally " - " and a non-empty run without CR or LF, which
  // must end the title.
  static const text::Regex pattern(
      "^(?: - High memory usage - [0-9]+(?:[.,][0-9]+)? (?:KB|MB|GB))? - Google Chrome(?: - [^\\r\\n]+)?$");
  return pattern.hasMatch(rest);
}

// Each of the four values may differ by at most 4 inclusive. A NaN on either side fails.
bool referenceFrameTest(const Rect& w, const Rect& s) {
  return std::fabs(w.x - s.x) <= 4.0 && std::fabs(w.y - s.y) <= 4.0 && std::fabs(w.width - s.width) <= 4.0 &&
         std::fabs(w.height - s.height) <= 4.0;
}

// A browser window's identity is its profile plus its token, not its title or frame.
bool sameBrowserWindow(const BrowserWindowSnapshot& a, const BrowserWindowSnapshot& b) {
  return text::equal(a.profileID, b.profileID) && text::equal(a.token, b.token);
}

std::map<Uuid, BrowserWindowSnapshot> referenceMatch(const std::vector<SavedWindow>& windows,
                                                     const std::vector<BrowserWindowSnapshot>& snapshots) {
  // Candidates are collected only for windows with the exact bundle ID, compared case-sensitively.
  std::map<Uuid, std::vector<BrowserWindowSnapshot>> candidates;
  for (const SavedWindow& w : windows) {
    if (w.bundleID != "com.google.Chrome") continue;
    std::vector<BrowserWindowSnapshot> fitting;
    for (const BrowserWindowSnapshot& s : snapshots) {
      if (referenceTitleTest(w.title, s) && referenceFrameTest(w.frame, s.frame)) fitting.push_back(s);
    }
    // Windows sharing an id share one candidate entry, and the later window's list replaces the
    // earlier one.
    candidates[w.id] = fitting;
  }
  std::map<Uuid, BrowserWindowSnapshot> result;
  for (const SavedWindow& w : windows) {
    const auto entry = candidates.find(w.id);
    // A window pairs only when exactly one snapshot fits it.
    if (entry == candidates.end() || entry->second.size() != 1) continue;
    const BrowserWindowSnapshot& s = entry->second.front();
    // Counts the candidate lists that contain this browser window by identity. A second list
    // holding it means another window also fits, so neither gets it.
    const auto lists = std::count_if(candidates.begin(), candidates.end(), [&](const auto& other) {
      return std::any_of(other.second.begin(), other.second.end(),
                         [&](const BrowserWindowSnapshot& o) { return sameBrowserWindow(o, s); });
    });
    if (lists == 1) result[w.id] = s;
  }
  const BrowserWindowSnapshot* pick = nullptr;
  for (const auto& [id, s] : result) {
    // A missing timestamp counts as 0, and with the strict > a tie keeps the earlier entry in Uuid
    // order.
    if (!pick || s.focusTimestamp.value_or(0) > pick->focusTimestamp.value_or(0)) pick = &s;
  }
  if (pick == nullptr) return result;
  // Copied, since the loop below rewrites the very entries pick points into.
  const BrowserWindowSnapshot picked = *pick;
  for (auto& [id, s] : result) s.preferredFocus = sameBrowserWindow(s, picked);
  return result;
}

TEST(BrowserAssociation, AgreesWithThePairByPairRulesOnGeneratedWindows) {
  // Small pools, so that titles, frames and browser windows meet often, in
  // both spellings of "é", with titles that hold " - " themselves.
  const std::vector<std::string> titles{"", "Inbox", "Inbox - Work", "Caf\xC3\xA9", "Cafe\xCC\x81", "In", "Caf"};
  const std::vector<std::string> markers{
      "", "", " - Pinned", " - Part of group R\xC3\xA9", " - Part of group Re\xCC\x81", " - Part of group X"};
  const std::vector<std::string> suffixes{"",
                                          " - Google Chrome",
                                          " - Google Chrome - Work",
                                          " - High memory usage - 1.2 GB - Google Chrome",
                                          " \xE2\x80\x93 Google Chrome",
                                          " - Google Chrome extra",
                                          " - Work - Google Chrome"};
  // Tokens include the two spellings too, so profile, token and group comparisons meet the same
  // question.
  const std::vector<std::string> tokens{"A", "B", "C", "\xC3\xA9", "e\xCC\x81"};
  const std::vector<std::string> groupTitles{"R\xC3\xA9", "Re\xCC\x81", "X", ""};
  // An x of 103 is within 4 of both 100 and 105, while 100 and 105 are 5 apart, so some windows
  // fit two snapshots.
  const std::vector<Rect> frames{kFrame, Rect{103, 50, 1200, 800}, Rect{105, 50, 1200, 800}};
  const std::vector<std::optional<double>> focusTimes{std::nullopt, 0.0, 1.0, 2.0};
  // A fixed seed makes every run, on every compiler, draw the same windows.
  std::mt19937 random(20261214);
  const auto pick = [&](const auto& pool) { return pool[random() % pool.size()]; };
  int roundsWithPairs = 0;  // the comparison means little if nothing ever pairs
  for (int round = 0; round < 2500; ++round) {
    // Zero to six snapshots, which covers empty inputs.
    std::vector<BrowserWindowSnapshot> snapshots(random() % 7);
    for (BrowserWindowSnapshot& s : snapshots) {
      // One pick per statement: the order of a call's arguments differs
      // between compilers, and every compiler must see the same windows.
      const std::string title = pick(titles);
      const Rect frame = pick(frames);
      s = snapshot(title, frame);
      s.profileID = pick(tokens);
      s.token = pick(tokens);
      const bool pinned = random() % 3 == 0;
      s.tabs.edit(0, [&](BrowserTab& tab) { tab.pinned = pinned; });
      if (random() % 2 == 0) {
        const std::string group = pick(tokens);
        s.tabs.edit(0, [&](BrowserTab& tab) { tab.group = group; });
      }
      for (std::size_t g = random() % 3; g > 0; --g)
        s.groups.push_back(BrowserGroup{pick(tokens), pick(groupTitles), "blue", false});
      // An index of 1 is out of range for the single tab, so the reference then ignores both
      // markers.
      s.selectedIndex = random() % 5 == 0 ? 1 : 0;
      s.focusTimestamp = pick(focusTimes);
    }
    std::vector<SavedWindow> windows(random() % 7);
    for (SavedWindow& w : windows) {
      std::string title = pick(titles);
      title += pick(markers);
      title += pick(suffixes);
      const Rect frame = pick(frames);
      // One window in six has a bundle ID differing only in case, which must never take part.
      w = window(title, frame, random() % 6 == 0 ? "com.google.chrome" : "com.google.Chrome");
      w.id = Uuid();
      // The ids differ only in the last byte, drawn from eight values, so among up to six windows
      // duplicate ids are common.
      w.id.bytes[15] = static_cast<std::uint8_t>(random() % 8);
    }
    const std::map<Uuid, BrowserWindowSnapshot> expected = referenceMatch(windows, snapshots);
    // The maps are compared whole, including each snapshot's preferredFocus.
    ASSERT_EQ(BrowserAssociation::match(windows, snapshots), expected) << "round " << round;
    roundsWithPairs += expected.empty() ? 0 : 1;
  }
  // At least 200 of the 2500 rounds must produce a pair for the agreement to mean anything.
  EXPECT_GT(roundsWithPairs, 200);
}

}  // namespace
}  // namespace kadrel
