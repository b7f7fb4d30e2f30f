/*
 * Restores and selects scenes on the fixture's fake window system. Each test opens windows and
 * records a scene with create. It then moves, minimizes, closes or opens windows before calling
 * restore or select, and checks frames, minimized flags and the RestoreOutcome counts. restore
 * answers with its outcome straight away. selectScene returns first and finishes only as the
 * fixture's io_context runs, so that path is driven by hand. Undo through manage takes back the
 * last switch, and a second undo, or one during a running switch, is refused.
 */
#include <gtest/gtest.h>

#include <kadrel/Scene.hpp>
#include <kadrel/WindowMotion.hpp>

#include "DesktopFixture.hpp"

namespace kadrel::desktop::testing {
namespace {

using RestoreTest = DesktopFixture;

TEST_F(RestoreTest, PutsTheSceneBackClearsTheRestAndUndoes) {
  const std::uint32_t mail = windows.open("org.mail", "Inbox", Rect{100, 100, 400, 300});
  const std::uint32_t term = windows.open("org.term", "shell", Rect{500, 200, 300, 200});
  const std::uint32_t elsewhere = windows.open("org.edit", "notes", Rect{1200, 100, 300, 300});
  // Only "A" is recorded, so the window at x 1200, on the other display, stays out of the scene;
  // the size check of two guards that premise.
  const Scene scene = create("Work", std::vector<std::string>{"A"});
  ASSERT_EQ(scene.windows.size(), 2u);

  windows.move(mail, Rect{50, 60, 200, 200});
  windows.window(term).info.minimized = true;
  // Opened after the scene was recorded, this window is not a member, so the restore minimizes it;
  // it is the one window counted in outcome->minimized.
  const std::uint32_t late = windows.open("org.view", "photo", Rect{10, 30, 100, 100});

  const std::optional<RestoreOutcome> outcome = restore(scene);
  ASSERT_TRUE(outcome);
  EXPECT_EQ(outcome->state, RestoreState::completed) << ::testing::PrintToString(outcome->details);
  EXPECT_EQ(outcome->restored, 2);
  EXPECT_EQ(outcome->minimized, 1);
  EXPECT_TRUE(outcome->focusRestored);
  EXPECT_EQ(windows.find(mail)->frame, (Rect{100, 100, 400, 300}));
  EXPECT_EQ(windows.find(term)->frame, (Rect{500, 200, 300, 200}));
  EXPECT_FALSE(windows.find(term)->minimized);
  // The later window is cleared, not moved; the other display is not touched.
  EXPECT_TRUE(windows.find(late)->minimized);
  EXPECT_EQ(windows.find(late)->frame, (Rect{10, 30, 100, 100}));
  EXPECT_FALSE(windows.find(elsewhere)->minimized);
  EXPECT_EQ(desktop->selected(), scene.id);
  EXPECT_EQ(desktop->commandStatus().lastRestore, outcome->summary());

  // Undo takes back the switch's visibility changes: the late window shows again, the terminal is
  // minimized again and nothing stays selected; a second undo finds no switch left.
  EXPECT_TRUE(manage(ManagementRequest::undo()).ok);
  EXPECT_FALSE(windows.find(late)->minimized);
  EXPECT_TRUE(windows.find(term)->minimized);  // as it was before the switch
  EXPECT_FALSE(desktop->selected());
  EXPECT_FALSE(manage(ManagementRequest::undo()).ok);
}

// Four members end four ways: kept is restored, stubborn cannot shrink below its minimum width of
// 500 to its saved 200, leaving closes on a move during the restore, and gone is already closed,
// so total 4 = restored 1 + failed 2 + skipped 1.
TEST_F(RestoreTest, CountsWindowsThatCloseRefuseTheirSizeOrAreGone) {
  const std::uint32_t kept = windows.open("org.a", "kept", Rect{10, 30, 200, 200});
  const std::uint32_t stubborn = windows.open("org.a", "stubborn", Rect{220, 30, 200, 200});
  const std::uint32_t leaving = windows.open("org.a", "leaving", Rect{430, 30, 200, 200});
  const std::uint32_t gone = windows.open("org.a", "gone", Rect{640, 30, 200, 200});
  const Scene scene = create("Tricky", std::vector<std::string>{"A"});

  windows.move(kept, Rect{300, 300, 100, 100});
  windows.window(kept).info.minimized = true;
  windows.window(stubborn).minimumWidth = 500;
  windows.move(stubborn, Rect{220, 300, 500, 200});
  windows.window(leaving).closesAfterMoves = 1;
  windows.move(leaving, Rect{430, 300, 200, 200});
  windows.close(gone);
  const std::uint32_t bystander = windows.open("org.c", "bystander", Rect{0, 500, 100, 100});

  const std::optional<RestoreOutcome> outcome = restore(scene);
  ASSERT_TRUE(outcome);
  EXPECT_EQ(outcome->state, RestoreState::partial);
  EXPECT_EQ(outcome->total, 4);
  EXPECT_EQ(outcome->restored, 1);
  EXPECT_EQ(outcome->failed, 2);
  EXPECT_EQ(outcome->skipped, 1);
  // The unmatched gone window leaves the association incomplete, and with the restore partial no
  // clearing is done, so minimized is 0 and clearingComplete is false.
  EXPECT_FALSE(outcome->associationComplete);
  EXPECT_EQ(outcome->minimized, 0);
  EXPECT_EQ(outcome->clearingComplete, false);
  EXPECT_TRUE(mentions(outcome->details, "\"leaving\" closed during the restore"));
  EXPECT_TRUE(mentions(outcome->details, "\"stubborn\" did not take its saved frame"));
  EXPECT_TRUE(mentions(outcome->details, "Skipped \"gone\""));
  EXPECT_EQ(windows.find(kept)->frame, (Rect{10, 30, 200, 200}));
  EXPECT_FALSE(windows.find(kept)->minimized);
  // Nothing is cleared after a restore that went wrong.
  EXPECT_FALSE(windows.find(bystander)->minimized);
  EXPECT_FALSE(desktop->commandStatus().busy);
}

// Frames scale with display A: x 101 and width 333 double to 202 and 666 as A doubles. y and
// height come out as 46 and 405, which the first check ties to Scene::destination rather than to a
// plain doubling.
TEST_F(RestoreTest, PlacesWindowsOnResizedAndMissingDisplaysScaled) {
  const std::uint32_t left = windows.open("org.a", "left", Rect{101, 33, 333, 200});
  const std::uint32_t right = windows.open("org.a", "right", Rect{1100, 120, 400, 300});
  const Scene scene = create("Both");
  // A doubles in size; B is unplugged.
  windows.setDisplays({display("A", 0, 2000, 1600)});

  const std::optional<RestoreOutcome> outcome = restore(scene);
  ASSERT_TRUE(outcome);
  EXPECT_EQ(outcome->restored, 2);
  EXPECT_EQ(windows.find(left)->frame, *scene.destination(scene.windows[0], windows.displays()));
  EXPECT_EQ(windows.find(left)->frame, (Rect{202, 46, 666, 405}));
  // B's window keeps its place relative to B's area, now on A.
  EXPECT_EQ(windows.find(right)->frame, (Rect{200, 223, 800, 608}));
  EXPECT_TRUE(mentions(outcome->details, "as display B is not connected"));
}

// When every window already sits at its saved frame, each gets a single move. Only a window that
// has to travel is animated, and that is bounded by WindowMotion::maximumFrames plus one final
// placement per window.
TEST_F(RestoreTest, AnimatesOnlyWhenAWindowHasToMove) {
  const std::uint32_t window = windows.open("org.a", "one", Rect{10, 30, 200, 200});
  windows.open("org.a", "two", Rect{300, 30, 200, 200});
  const Scene scene = create("Still");
  ASSERT_TRUE(restore(scene));
  EXPECT_EQ(windows.moves, 2);  // one final placement each, no frames in between

  windows.move(window, Rect{500, 500, 100, 100});
  // Cleared so that the second restore's moves are counted alone.
  windows.moves = 0;
  ASSERT_TRUE(restore(scene));
  EXPECT_GT(windows.moves, 2);
  EXPECT_LE(windows.moves, 2 * (WindowMotion::maximumFrames + 1));
}

// Once the scene is removed through the management path, restoring the stale Scene value yields no
// outcome at all rather than a failed one.
TEST_F(RestoreTest, ARestoreOfAnUnknownOrDeletedSceneHasNoResult) {
  windows.open("org.a", "one", Rect{10, 30, 200, 200});
  const Scene scene = create("Gone");
  ASSERT_TRUE(manage(ManagementRequest::remove(scene.id)).ok);
  EXPECT_FALSE(restore(scene));
}

// selectScene returns with the command marked busy and the switch unfinished; while it runs, both
// a restore and an undo are refused.
TEST_F(RestoreTest, SelectIsARestoreThatRunsOnAfterTheAnswer) {
  const std::uint32_t mail = windows.open("org.mail", "Inbox", Rect{100, 100, 400, 300});
  const std::uint32_t term = windows.open("org.term", "shell", Rect{500, 200, 300, 200});
  const Scene scene = create("Work", std::vector<std::string>{"A"});
  windows.move(mail, Rect{50, 60, 200, 200});
  windows.minimize(term);
  const std::uint32_t late = windows.open("org.view", "photo", Rect{10, 30, 100, 100});

  desktop->selectScene(scene.id);
  const LocalCommandStatus during = desktop->commandStatus();
  EXPECT_TRUE(during.busy);
  EXPECT_EQ(during.selectedSceneID, scene.id);
  // A second switch is refused while this one runs.
  EXPECT_FALSE(restore(scene));
  EXPECT_FALSE(manage(ManagementRequest::undo()).ok);

  // The io_context has to be restarted after earlier runs ran out of work before run_one can
  // process the switch's remaining handlers.
  context.restart();
  while (desktop->commandStatus().busy) context.run_one();
  EXPECT_EQ(windows.find(mail)->frame, (Rect{100, 100, 400, 300}));
  EXPECT_FALSE(windows.find(term)->minimized);
  EXPECT_TRUE(windows.find(late)->minimized);
  const LocalCommandStatus after = desktop->commandStatus();
  ASSERT_TRUE(after.lastRestore);
  EXPECT_EQ(after.lastRestore->state, RestoreState::completed);
  EXPECT_EQ(after.lastRestore->sceneID, scene.id);
  EXPECT_EQ(after.lastRestore->minimized, 1);
  EXPECT_EQ(after.selectedSceneID, scene.id);
  EXPECT_EQ(after.autoSaveState, "watching");
}

// Scene One records first visible with second and third minimized. Two records second visible with
// first and third minimized.
TEST_F(RestoreTest, SelectShowsMembersMinimisesOthersAndTakesBackTheLastSwitch) {
  const std::uint32_t first = windows.open("org.a", "first", Rect{10, 30, 200, 200});
  const std::uint32_t second = windows.open("org.a", "second", Rect{300, 30, 200, 200});
  const std::uint32_t third = windows.open("org.a", "third", Rect{600, 30, 200, 200});
  const std::uint32_t onB = windows.open("org.a", "on B", Rect{1200, 30, 200, 200});
  windows.minimize(second);
  windows.minimize(third);
  const Scene one = create("One", std::vector<std::string>{"A"});  // first
  windows.unminimize(second);
  windows.minimize(first);
  const Scene two = create("Two", std::vector<std::string>{"A"});  // second
  windows.unminimize(first);
  windows.unminimize(third);

  select(one);
  EXPECT_FALSE(windows.find(first)->minimized);
  EXPECT_TRUE(windows.find(second)->minimized);
  EXPECT_TRUE(windows.find(third)->minimized);
  // onB lies on display B, which neither scene recorded, so select leaves it alone.
  EXPECT_FALSE(windows.find(onB)->minimized);
  EXPECT_EQ(desktop->commandStatus().selectedSceneID, one.id);

  // Switching on takes back what One did before Two clears its own.
  select(two);
  EXPECT_TRUE(windows.find(first)->minimized);
  EXPECT_FALSE(windows.find(second)->minimized);
  EXPECT_TRUE(windows.find(third)->minimized);

  // Because select(two) already took back One's changes, undoing Two returns all four windows to
  // their state before select(one) and leaves no recorded visibility changes.
  ASSERT_TRUE(manage(ManagementRequest::undo()).ok);
  for (const std::uint32_t window : {first, second, third, onB}) EXPECT_FALSE(windows.find(window)->minimized);
  EXPECT_TRUE(desktop->visibilityChanges().empty());
}

// twin is closed after the scene is recorded, so the scene cannot be matched in full and select
// minimizes nothing, not even the non-member opened afterwards.
TEST_F(RestoreTest, SelectClearsNothingWhenASceneWindowIsMissing) {
  const std::uint32_t member = windows.open("org.a", "member", Rect{10, 30, 200, 200});
  const std::uint32_t twin = windows.open("org.a", "twin", Rect{300, 30, 200, 200});
  const Scene scene = create("Pair");
  windows.close(twin);
  const std::uint32_t other = windows.open("org.b", "other", Rect{600, 30, 200, 200});
  select(scene);
  EXPECT_FALSE(windows.find(member)->minimized);
  EXPECT_FALSE(windows.find(other)->minimized);
}

}  // namespace
}  // namespace kadrel::desktop::testing
