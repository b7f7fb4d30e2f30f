/*
 * Tests that windows alike in application and title are paired with their saved places.
 * leastMovement's assignment is checked against fixed cases and against a search of every order on
 * random instances. pair() is checked within one application: role first, then least movement, and
 * only when saved and open counts are equal. pairWindows is checked to keep the matcher's pairs
 * and to let the option turn this pairing off. Through DesktopFixture, a restore puts three
 * same-titled windows back in their own places.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <random>

#include "DesktopFixture.hpp"
#include "app/IdenticalWindows.hpp"
#include "app/LiveDesktop.hpp"
#include "app/WindowPairing.hpp"

namespace kadrel::desktop::testing {
namespace {

// Cost of an assignment: the sum, over each from[i] and its chosen to[chosen[i]], of the absolute
// differences in x, y, width and height. For example, {0,0,10,10} to {1,0,10,10} costs 1.
// leastMovement is expected to minimise this.
double total(const std::vector<Rect>& from, const std::vector<Rect>& to, const std::vector<std::size_t>& chosen) {
  double sum = 0;
  for (std::size_t i = 0; i < from.size(); ++i) {
    sum += std::abs(from[i].x - to[chosen[i]].x) + std::abs(from[i].y - to[chosen[i]].y) +
           std::abs(from[i].width - to[chosen[i]].width) + std::abs(from[i].height - to[chosen[i]].height);
  }
  return sum;
}

TEST(IdenticalWindows, LeastMovementIsTheOptimalAssignment) {
  struct Case {
    const char* what;
    std::vector<Rect> from;
    std::vector<Rect> to;
    std::vector<std::size_t> chosen;
  };
  // In "size counts as movement", the 100x100 frame costs 20 to reach 110x110 but 380 to reach
  // 290x290. The 300x300 frame costs 20 to reach 290x290 and 380 to reach 110x110. So {1, 0}
  // totals 40, against 760 for {0, 1}.
  const Case cases[] = {
      {"nothing", {}, {}, {}},
      {"one", {{0, 0, 10, 10}}, {{500, 500, 10, 10}}, {0}},
      {"reversed",
       {{0, 0, 10, 10}, {100, 0, 10, 10}, {200, 0, 10, 10}},
       {{201, 0, 10, 10}, {101, 0, 10, 10}, {1, 0, 10, 10}},
       {2, 1, 0}},
      // Greedy would give the first window its nearest (cost 1) and leave the
      // second a long way (cost 200); the optimum costs 2 + 100.
      {"greedy is not optimal", {{0, 0, 10, 10}, {1, 0, 10, 10}}, {{1, 0, 10, 10}, {101, 0, 10, 10}}, {0, 1}},
      {"size counts as movement", {{0, 0, 100, 100}, {0, 0, 300, 300}}, {{0, 0, 290, 290}, {0, 0, 110, 110}}, {1, 0}},
  };
  // The assignment is compared element by element; the empty case must give an empty vector.
  for (const Case& c : cases) EXPECT_EQ(IdenticalWindows::leastMovement(c.from, c.to), c.chosen) << c.what;

  // Against every permutation of a small random instance.
  std::mt19937 random(7);
  std::uniform_real_distribution<double> place(0, 1000);
  for (int round = 0; round < 20; ++round) {
    std::vector<Rect> from(6);
    std::vector<Rect> to(6);
    for (Rect& r : from) r = Rect{place(random), place(random), 100, 100};
    for (Rect& r : to) r = Rect{place(random), place(random), 100, 100};
    std::vector<std::size_t> permutation(6);
    // next_permutation stops after the last order, so starting from the sorted 0..5 walks all 720
    // orders.
    std::iota(permutation.begin(), permutation.end(), 0);
    double best = std::numeric_limits<double>::infinity();
    do {
      best = std::min(best, total(from, to, permutation));
    } while (std::next_permutation(permutation.begin(), permutation.end()));
    // Costs are compared rather than assignments, since two orders can tie. The tolerance absorbs
    // rounding in the summed doubles.
    EXPECT_NEAR(total(from, to, IdenticalWindows::leastMovement(from, to)), best, 1e-6);
  }
}

// Every open window gets the title "shell", the same as saved(), so the title cannot tell them
// apart. appName copies bundleID.
WindowInfo info(std::uint32_t id, std::string bundleID, std::optional<std::string> role, Rect frame) {
  WindowInfo window;
  window.id = id;
  window.bundleID = std::move(bundleID);
  window.appName = window.bundleID;
  window.identifier = std::move(role);
  window.title = "shell";
  window.frame = frame;
  return window;
}

// Only the last byte of the Uuid is n, so each numbered saved window has its own id; n is meant to
// fit in a byte.
SavedWindow saved(int n, std::string bundleID, std::optional<std::string> role, Rect frame) {
  std::array<std::uint8_t, 16> bytes{};
  bytes[15] = static_cast<std::uint8_t>(n);
  return SavedWindow(Uuid{bytes}, bundleID, bundleID, std::move(role), "shell", "A", frame);
}

TEST(IdenticalWindows, PairsWithinOneApplicationOnlyWhenTheCountsAreEqual) {
  const Rect left{0, 0, 400, 300};
  const Rect middle{400, 0, 400, 300};
  const Rect right{800, 0, 400, 300};
  struct Case {
    const char* what;
    std::vector<SavedWindow> saved;
    std::vector<WindowInfo> open;
    std::map<int, std::uint32_t> pairs;  // saved number -> window id
    const char* detail;
  };
  // In "nearest places", each saved frame has an open window 10 pixels off in x and y: 0↔11,
  // 800↔10, 400↔12, each costing 20.
  const Case cases[] = {
      {"nearest places",
       {saved(1, "XTerm", {}, left), saved(2, "XTerm", {}, right), saved(3, "XTerm", {}, middle)},
       {info(10, "XTerm", {}, {790, 10, 400, 300}), info(11, "XTerm", {}, {10, 10, 400, 300}),
        info(12, "XTerm", {}, {390, 10, 400, 300})},
       {{1, 11}, {2, 10}, {3, 12}},
       "Paired 3 windows of XTerm that Kadrel could not tell apart by title, 3 by the least movement."},
      {"role before movement",
       {saved(1, "XTerm", "logs", left), saved(2, "XTerm", {}, right)},
       {info(10, "XTerm", "logs", right), info(11, "XTerm", {}, left)},
       {{1, 10}, {2, 11}},
       "Paired 2 windows of XTerm that Kadrel could not tell apart by title, 1 by their role, 1 by the least "
       "movement."},
      {"one more open than saved",
       {saved(1, "XTerm", {}, left), saved(2, "XTerm", {}, right)},
       {info(10, "XTerm", {}, left), info(11, "XTerm", {}, right), info(12, "XTerm", {}, middle)},
       {},
       "Left 2 saved windows of XTerm unpaired: 3 are open, so Kadrel would have to guess which belong to the "
       "scene."},
      {"other applications are not candidates",
       {saved(1, "XTerm", {}, left)},
       {info(10, "URxvt", {}, left)},
       {},
       nullptr},
      {"a window of another title is another window",
       {saved(1, "Chromium", "browser", left)},
       {[&] {
         // Same application and role, but another title, so it is not an identical window and
         // stays unpaired.
         WindowInfo empty = info(10, "Chromium", "browser", left);
         empty.title = "New Tab - Chromium";
         return empty;
       }()},
       {},
       nullptr},
      {"each application on its own",
       {saved(1, "XTerm", {}, left), saved(2, "URxvt", {}, right)},
       {info(10, "URxvt", {}, left), info(11, "XTerm", {}, right)},
       {{1, 11}, {2, 10}},
       nullptr},
  };
  for (const Case& c : cases) {
    // pair() takes pointers; they point into the case, which outlives the call.
    std::vector<const SavedWindow*> savedWindows;
    for (const SavedWindow& window : c.saved) savedWindows.push_back(&window);
    std::vector<const WindowInfo*> openWindows;
    for (const WindowInfo& window : c.open) openWindows.push_back(&window);
    const IdenticalWindows::Result result = IdenticalWindows::pair(savedWindows, openWindows);
    std::map<Uuid, std::string> expected;
    // Saved numbers are 1-based, hence n - 1. Expected pairs map the saved window's id to
    // windowKey of the open id.
    for (const auto& [n, id] : c.pairs) expected.emplace(c.saved[static_cast<std::size_t>(n - 1)].id, windowKey(id));
    EXPECT_EQ(result.pairs, expected) << c.what;
    // A null detail means that case's wording is not checked.
    if (c.detail != nullptr) {
      EXPECT_TRUE(mentions(result.details, c.detail)) << c.what << ": " << ::testing::PrintToString(result.details);
    }
  }
}

TEST(IdenticalWindows, PairWindowsKeepsTheMatchersPairsAndCanBeTurnedOff) {
  Scene scene{Uuid::random(), "Work", Date{0}, {}, {}, std::nullopt, std::nullopt};
  scene.windows = {saved(1, "XTerm", {}, {0, 0, 100, 100}), saved(2, "XTerm", {}, {500, 0, 100, 100})};
  SavedWindow mail = saved(3, "org.mail", {}, {0, 500, 100, 100});
  mail.title = "Inbox";
  scene.windows.push_back(mail);
  // The XTerm windows sit 5 and 10 pixels from saved frames at x 0 and 500, so saved 1 goes with
  // 11 and saved 2 with 10. Mail is far from its saved frame but has the distinct title "Inbox".
  std::vector<WindowInfo> open = {info(10, "XTerm", {}, {490, 0, 100, 100}), info(11, "XTerm", {}, {5, 0, 100, 100}),
                                  info(12, "org.mail", {}, {700, 700, 100, 100})};
  open[2].title = "Inbox";

  const WindowPairs on = pairWindows(scene, open, RestoreOptions{});
  EXPECT_EQ(on.pairs, (std::map<Uuid, std::string>{
                          {scene.windows[0].id, "11"}, {scene.windows[1].id, "10"}, {scene.windows[2].id, "12"}}));
  // The one detail is the sentence about the identical XTerm windows.
  EXPECT_EQ(on.details.size(), 1u);

  RestoreOptions off;
  off.pairIdenticalWindows = false;
  // With the option off, only the pair made by title survives, and nothing is reported.
  const WindowPairs matcherOnly = pairWindows(scene, open, off);
  EXPECT_EQ(matcherOnly.pairs, (std::map<Uuid, std::string>{{scene.windows[2].id, "12"}}));
  EXPECT_TRUE(matcherOnly.details.empty());
}

using IdenticalWindowsRestore = DesktopFixture;

TEST_F(IdenticalWindowsRestore, WindowsWithTheSameTitleGoBackToTheirOwnPlaces) {
  const std::uint32_t a = windows.open("XTerm", "bash", Rect{10, 30, 300, 200});
  const std::uint32_t b = windows.open("XTerm", "bash", Rect{400, 30, 300, 200});
  // All three windows share application and title, so only their frames can tell them apart at
  // restore.
  const std::uint32_t c = windows.open("XTerm", "bash", Rect{10, 400, 300, 200});
  const Scene scene = create("Terminals", std::vector<std::string>{"A"});
  ASSERT_EQ(scene.windows.size(), 3u);
  // Each window is moved a few tens of pixels. It stays nearest its own saved frame, so least
  // movement must send it back there.
  windows.move(a, Rect{30, 50, 300, 200});
  windows.move(b, Rect{420, 60, 300, 200});
  windows.move(c, Rect{40, 380, 300, 200});

  const std::optional<RestoreOutcome> outcome = restore(scene);
  ASSERT_TRUE(outcome);
  EXPECT_EQ(outcome->state, RestoreState::completed) << ::testing::PrintToString(outcome->details);
  EXPECT_EQ(outcome->restored, 3);
  EXPECT_TRUE(mentions(outcome->details, "Paired 3 windows of XTerm"));
  EXPECT_EQ(windows.find(a)->frame, (Rect{10, 30, 300, 200}));
  EXPECT_EQ(windows.find(b)->frame, (Rect{400, 30, 300, 200}));
  EXPECT_EQ(windows.find(c)->frame, (Rect{10, 400, 300, 200}));
}

}  // namespace
}  // namespace kadrel::desktop::testing
