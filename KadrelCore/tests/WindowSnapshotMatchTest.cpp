/*
 * Tests the rules that pick one window from candidate snapshots. near compares two frames, select
 * filters candidates by screen presence, process, bundle ID, frame and title, and aspectFit places
 * a picture inside a rectangle. The window helper builds an on-screen candidate of process 42 with
 * the Chrome bundle ID at kFrame, so each case changes only what it tests.
 */
#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "kadrel/WindowSnapshotMatch.hpp"

namespace kadrel::WindowSnapshotMatch {
namespace {

constexpr std::int32_t kPid = 42;
constexpr std::string_view kChrome = "com.google.Chrome";
const Rect kFrame{100, 50, 800, 600};

Candidate window(std::uint32_t id, std::optional<std::string> title = std::nullopt, Rect frame = kFrame) {
  return Candidate{id, kPid, std::string(kChrome), std::move(title), frame, true};
}

// Each of x, y, width and height may differ by at most 2, in either argument order. A frame with
// zero size or a non-finite value is never near.
TEST(WindowSnapshotMatch, NearAllowsTwoPointsInEachComponentOfValidFrames) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    Rect other;
    bool near;
  };
  const Case cases[] = {
      {{102, 52, 802, 602}, true},
      {{98, 48, 798, 598}, true},
      {{102.0001, 50, 800, 600}, false},
      {{100, 50, 800, 602.0001}, false},
      {{100, 50, 0, 600}, false},
      {{nan, 50, 800, 600}, false},
      {{std::numeric_limits<double>::infinity(), 50, 800, 600}, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(near(c.other, kFrame), c.near) << c.other.x << " " << c.other.height;
    EXPECT_EQ(near(kFrame, c.other), c.near) << c.other.x << " " << c.other.height;
  }
}

// Off-screen windows and windows of another process, bundle ID or frame are dropped. Of the rest,
// only a single survivor is returned, as its id.
TEST(WindowSnapshotMatch, SelectNeedsExactlyOneOnScreenWindowOfTheProcessNearTheFrame) {
  Candidate offScreen = window(2);
  offScreen.onScreen = false;
  Candidate otherProcess = window(3);
  otherProcess.pid = kPid + 1;
  Candidate otherApplication = window(4);
  otherApplication.bundleID = "com.apple.Safari";
  const Candidate elsewhere = window(5, std::nullopt, {300, 50, 800, 600});

  EXPECT_EQ(select({offScreen, otherProcess, otherApplication, elsewhere, window(1)}, kPid, kChrome, "", kFrame), 1U);
  EXPECT_EQ(select({offScreen}, kPid, kChrome, "", kFrame), std::nullopt);
  EXPECT_EQ(select({}, kPid, kChrome, "", kFrame), std::nullopt);
  // Two equally good windows are never told apart, not even by a title.
  EXPECT_EQ(select({window(1, "Mail"), window(2, "Other")}, kPid, kChrome, "Mail", kFrame), std::nullopt);
}

// For the Chrome bundle ID only, one trailing " - Google Chrome" or en-dash form is cut from each
// title, matching case and spaces exactly. Canonically equal Unicode titles match, and a missing
// or empty title on either side does not rule a window out.
TEST(WindowSnapshotMatch, SelectComparesTitlesWithoutTheBrowserName) {
  struct Case {
    std::optional<std::string> candidateTitle;
    std::string expectedTitle;
    std::string_view bundleID;
    bool selected;
  };
  const std::string hyphen = " - Google Chrome";
  const std::string enDash = " \u2013 Google Chrome";
  const Case cases[] = {
      {"Inbox" + hyphen, "Inbox", kChrome, true},
      {"Inbox" + enDash, "Inbox", kChrome, true},
      {"Inbox" + hyphen, "Inbox" + enDash, kChrome, true},
      {"Inbox" + hyphen, "Inbox", "com.example.Browser", false},
      {"Inbox" + hyphen + hyphen, "Inbox" + hyphen, kChrome, false},  // only the last occurrence goes
      {"Inbox" + hyphen + hyphen, "Inbox", kChrome, false},
      {"Inbox " + hyphen, "Inbox", kChrome, false},  // untrimmed
      {"Inbox - google chrome", "Inbox", kChrome, false},
      {"Caf\u00e9", "Cafe\u0301", "com.example.Editor", true},
      {"Inbox", "Outbox", kChrome, false},
      {std::nullopt, "Outbox", kChrome, true},
      {"", "Outbox", kChrome, true},
      {"Inbox", "", kChrome, true},
  };
  for (const Case& c : cases) {
    Candidate candidate = window(9, c.candidateTitle);
    candidate.bundleID = std::string(c.bundleID);
    EXPECT_EQ(select({candidate}, kPid, c.bundleID, c.expectedTitle, kFrame).has_value(), c.selected)
        << c.candidateTitle.value_or("(none)") << " / " << c.expectedTitle;
  }
}

TEST(WindowSnapshotMatch, AspectFitCentresTheLargestUndistortedRectangle) {
  EXPECT_EQ(aspectFit(200, 100, {0, 0, 100, 100}), (Rect{0, 25, 100, 50}));
  EXPECT_EQ(aspectFit(100, 400, {10, 20, 100, 100}), (Rect{47.5, 20, 25, 100}));
  EXPECT_EQ(aspectFit(50, 50, {0, 0, 100, 40}), (Rect{30, 0, 40, 40}));
  const double infinity = std::numeric_limits<double>::infinity();
  for (const auto& [width, height, target] :
       {std::tuple{0.0, 100.0, Rect{0, 0, 100, 100}}, std::tuple{100.0, -1.0, Rect{0, 0, 100, 100}},
        std::tuple{infinity, 100.0, Rect{0, 0, 100, 100}}, std::tuple{100.0, 100.0, Rect{0, 0, 0, 100}}}) {
    EXPECT_EQ(aspectFit(width, height, target), std::nullopt) << width << " x " << height;
  }
}

}  // namespace
}  // namespace kadrel::WindowSnapshotMatch
