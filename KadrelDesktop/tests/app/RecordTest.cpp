/*
 * Drives the desktop through DesktopFixture's fake window system, with displays A and B. The tests
 * cover recording scenes from visible windows and refusing empty ones, and re-recording. They also
 * cover auto-save settling, batching of title changes, and keeping the event loop answering while
 * pictures are finished on worker threads. The last test manages names, deletion and wallpapers.
 * Stored scenes are read back from disk with a fresh SceneStore, so checks see what was written,
 * not what is held in memory.
 */
#include <gtest/gtest.h>

#include <cairo.h>
#include <sys/resource.h>

#include <asio/post.hpp>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>

#include <kadrel/SceneStore.hpp>

#include "DesktopFixture.hpp"

namespace kadrel::desktop::testing {
namespace {

using RecordTest = DesktopFixture;

// Keeps the scene's window order, which the tests compare as lists.
std::vector<std::string> titles(const Scene& scene) {
  std::vector<std::string> result;
  for (const SavedWindow& window : scene.windows) result.push_back(window.title);
  return result;
}

std::vector<Scene> stored(const std::filesystem::path& folder) { return SceneStore(folder / "Scenes").load().scenes; }

// The hidden window (last argument true) is left out. The straddling window is recorded and
// assigned to display B.
TEST_F(RecordTest, RecordsTheVisibleWindowsOfTheChosenDisplaysWithPictures) {
  windows.open("org.a", "on A", Rect{10, 30, 200, 200});
  const std::uint32_t onB = windows.open("org.b", "on B", Rect{1100, 30, 200, 200});
  windows.open("org.b", "hidden on B", Rect{1300, 30, 200, 200}, true);
  // Mostly on B, a little on A.
  windows.open("org.c", "straddling", Rect{900, 300, 300, 200});

  // Only display B is chosen, so the window on A is left out and the scene holds just B.
  const Scene scene = create("Right", std::vector<std::string>{"B"});
  EXPECT_EQ(titles(scene), (std::vector<std::string>{"on B", "straddling"}));
  ASSERT_EQ(scene.displays.size(), 1u);
  EXPECT_EQ(scene.displays[0].id, "B");
  const SavedWindow& saved = scene.windows[0];
  EXPECT_EQ(saved.bundleID, "org.b");
  EXPECT_EQ(saved.displayID, "B");
  EXPECT_EQ(saved.frame, windows.find(onB)->frame);
  ASSERT_TRUE(saved.snapshot);
  // Each recorded window gets a picture file in WindowSnapshots.
  EXPECT_TRUE(std::filesystem::is_regular_file(folder / "WindowSnapshots" / saved.snapshot->filename));
  EXPECT_EQ(stored(folder.path()), std::vector<Scene>{scene});
}

// A display holding only hidden windows, and an unknown display, are both refused. Each error is a
// sentence ending in a period, and neither the book nor scenes.json is created.
TEST_F(RecordTest, RefusesToRecordWhatIsNotThereAndStoresNothing) {
  windows.open("org.b", "hidden", Rect{1100, 30, 200, 200}, true);
  for (const ManagementRequest& request : {ManagementRequest::create("Empty", std::vector<std::string>{"B"}),
                                           ManagementRequest::create("Nowhere", std::vector<std::string>{"Z"})}) {
    const ManagementResponse response = manage(request);
    EXPECT_FALSE(response.ok);
    EXPECT_TRUE(response.error && response.error->ends_with(".")) << response.error.value_or("");
  }
  EXPECT_TRUE(desktop->book().scenes().empty());
  EXPECT_FALSE(std::filesystem::exists(folder / "Scenes" / "scenes.json"));
}

// A window without a title cannot be matched on restore. Alone it makes the request fail with "no
// titles", and beside a titled window it is left out. Restoring then completes and minimizes the
// blank window like any window outside the scene.
TEST_F(RecordTest, LeavesOutUntitledWindowsSoTheSceneCanBeRestoredWhole) {
  const std::uint32_t blank = windows.open("org.a", "", Rect{600, 30, 200, 200});
  const ManagementResponse refused = manage(ManagementRequest::create("Blank"));
  EXPECT_NE(refused.error.value_or("").find("no titles"), std::string::npos) << refused.error.value_or("");
  EXPECT_TRUE(desktop->book().scenes().empty());

  windows.open("org.a", "titled", Rect{10, 30, 200, 200});
  const Scene scene = create("Work", std::vector<std::string>{"A"});
  EXPECT_EQ(titles(scene), (std::vector<std::string>{"titled"}));
  EXPECT_EQ(desktop->sceneEntries()[0].windowCount, 1);
  const std::optional<RestoreOutcome> outcome = restore(scene);
  ASSERT_TRUE(outcome);
  EXPECT_EQ(outcome->state, RestoreState::completed) << ::testing::PrintToString(outcome->details);
  EXPECT_TRUE(windows.find(blank)->minimized);  // cleared as any other window
}

// Re-recording keeps the id of a window still open and updates its frame. It drops the closed one,
// appends the new one and keeps the name.
TEST_F(RecordTest, RerecordKeepsTheIdsOfWindowsStillOpenAndPrunesOldPictures) {
  const std::uint32_t stays = windows.open("org.a", "stays", Rect{10, 30, 200, 200});
  const std::uint32_t leaves = windows.open("org.a", "leaves", Rect{300, 30, 200, 200});
  const Scene before = create("Work", std::vector<std::string>{"A"});
  windows.close(leaves);
  windows.move(stays, Rect{20, 40, 300, 300});
  windows.open("org.a", "arrives", Rect{500, 30, 200, 200});

  const ManagementResponse response = manage(ManagementRequest::record(before.id));
  ASSERT_TRUE(response.ok) << response.error.value_or("");
  const Scene after = *desktop->book().find(before.id);
  EXPECT_EQ(titles(after), (std::vector<std::string>{"stays", "arrives"}));
  EXPECT_EQ(after.windows[0].id, before.windows[0].id);
  EXPECT_EQ(after.windows[0].frame, (Rect{20, 40, 300, 300}));
  EXPECT_EQ(after.name, "Work");
  // The old pictures stay while the backup names them, and go one save later.
  ASSERT_TRUE(manage(ManagementRequest::rename(before.id, "Play")).ok);
  for (const SavedWindow& window : before.windows) {
    EXPECT_FALSE(std::filesystem::exists(folder / "WindowSnapshots" / window.snapshot->filename));
  }
  for (const SavedWindow& window : after.windows) {
    EXPECT_TRUE(std::filesystem::exists(folder / "WindowSnapshots" / window.snapshot->filename));
  }
}

// The states go from watching to settling on a move, then saved once 1 s has passed since the
// move.
TEST_F(RecordTest, AutoSavesTheSelectedSceneOnceAMoveHasSettled) {
  const std::uint32_t window = windows.open("org.a", "editor", Rect{10, 30, 200, 200});
  const Scene scene = create("Work", std::vector<std::string>{"A"});
  select(scene);
  EXPECT_EQ(desktop->autoSaveState(), "watching");

  windows.move(window, Rect{40, 50, 260, 220});
  handleEvents();
  EXPECT_EQ(desktop->autoSaveState(), "settling");
  // Looks within the second after the move save nothing; the first after it saves.
  now.seconds += 0.9;
  desktop->changed(Change::windows);
  EXPECT_EQ(desktop->autoSaveState(), "settling");
  EXPECT_EQ(stored(folder.path())[0].windows[0].frame, (Rect{10, 30, 200, 200}));
  now.seconds += 0.1;
  desktop->changed(Change::windows);
  // The save is written by workers, so the test waits before reading the state and the file.
  waitWhileBusy();  // the save itself is written by the workers
  EXPECT_EQ(desktop->autoSaveState(), "saved");
  EXPECT_EQ(stored(folder.path())[0].windows[0].frame, (Rect{40, 50, 260, 220}));

  // Once the displays change, nothing is saved for this selection any more.
  windows.setDisplays({display("A", 0, 1200), display("B", 1200)});
  windows.move(window, Rect{80, 90, 100, 100});
  handleEvents();
  now.seconds += 2;
  desktop->changed(Change::windows);
  EXPECT_EQ(desktop->autoSaveState(), "paused: a window or display changed");
  EXPECT_EQ(stored(folder.path())[0].windows[0].frame, (Rect{40, 50, 260, 220}));
  EXPECT_TRUE(desktop->sceneEntries()[0].paused);

  // Selected again on displays that are not the scene's, it does not start.
  select(scene);
  EXPECT_EQ(desktop->autoSaveState(), "paused: the displays differ from the scene's");
  EXPECT_TRUE(desktop->sceneEntries()[0].paused);
}

// The renamed window is on B, outside the scene's display A. One hundred renames 1 ms apart may
// cause only 1 to 5 reads of the windows, so titles are looked at in batches.
TEST_F(RecordTest, NewTitlesAreLookedAtTogetherNotOneByOne) {
  const std::uint32_t member = windows.open("org.a", "editor", Rect{10, 30, 200, 200});
  const std::uint32_t other = windows.open("org.b", "clock", Rect{1300, 30, 200, 200});
  const Scene scene = create("Work", std::vector<std::string>{"A"});
  select(scene);

  // A title that changes every millisecond, as a clock's or a progress bar's.
  const int before = windows.reads;
  for (int i = 0; i < 100; ++i) {
    windows.rename(other, "clock " + std::to_string(i));
    runFor(std::chrono::milliseconds(1));
  }
  runFor(std::chrono::milliseconds(200));
  const int looks = windows.reads - before;
  EXPECT_GE(looks, 1);
  EXPECT_LE(looks, 5);

  // A move is looked at at once, renames or not.
  windows.rename(other, "clock again");
  windows.move(member, Rect{40, 50, 260, 220});
  runFor(std::chrono::milliseconds(20));
  EXPECT_EQ(desktop->autoSaveState(), "settling");
}

// Pictures are finished by the workers, and the loop takes its turn between
// two windows' pixels, so it answers (a status, say) while a large desktop is
// recorded; a second change meanwhile is refused rather than interleaved.
TEST_F(RecordTest, RecordingLeavesTheLoopFreeAndRefusesASecondChangeMeanwhile) {
  constexpr int kWindows = 40;
  for (int i = 0; i < kWindows; ++i) {
    windows.open("org.a", "window " + std::to_string(i), Rect{10.0 + i, 30, 200, 200});
  }
  std::optional<ManagementResponse> recorded;
  std::optional<ManagementResponse> second;
  // Two create requests run as coroutines on the same context; the second starts while the first
  // is still recording.
  asio::co_spawn(context, desktop->manage(ManagementRequest::create("Many")),
                 [&](std::exception_ptr, ManagementResponse response) { recorded = std::move(response); });
  asio::co_spawn(context, desktop->manage(ManagementRequest::create("Other")),
                 [&](std::exception_ptr, ManagementResponse response) { second = std::move(response); });
  int answeredMeanwhile = 0;
  // A std::function can name itself, so the probe reposts itself each turn and counts how many
  // turns the loop gave it while the recording ran.
  std::function<void()> probe = [&] {
    if (recorded) return;
    EXPECT_TRUE(desktop->commandStatus().busy);
    ++answeredMeanwhile;
    asio::post(context, probe);
  };
  asio::post(context, probe);
  // restart is needed because an earlier run may have left the io_context stopped, and run_one
  // would then return at once.
  context.restart();
  while (!recorded) context.run_one();

  ASSERT_TRUE(recorded->ok) << recorded->error.value_or("");
  // At least one turn per window shows the loop took turns throughout the recording.
  EXPECT_GE(answeredMeanwhile, kWindows);
  ASSERT_TRUE(second && !second->ok);
  // The second request is refused, not queued or interleaved, and its error asks to try again
  // afterwards.
  EXPECT_NE(second->error->find("try again when it has finished"), std::string::npos) << *second->error;
  const Scene& scene = *desktop->book().find(recorded->scene->id);
  EXPECT_EQ(scene.windows.size(), static_cast<std::size_t>(kWindows));
  EXPECT_TRUE(std::all_of(scene.windows.begin(), scene.windows.end(),
                          [](const SavedWindow& window) { return window.snapshot.has_value(); }));
  EXPECT_FALSE(desktop->commandStatus().busy);
}

// The slow part of each picture (shrinking, encoding, the file) runs on the
// workers, both at once, never on the loop, and below the loop's priority.
TEST_F(RecordTest, PicturesAreFinishedOnTheWorkersSeveralAtOnce) {
  constexpr int kWindows = 8;
  for (int i = 0; i < kWindows; ++i) {
    windows.open("org.a", "window " + std::to_string(i), Rect{10.0 + i, 30, 200, 200});
  }
  // The test body runs on the loop's thread, so its id and niceness are the reference values.
  const std::thread::id loop = std::this_thread::get_id();
  std::atomic<int> running = 0;
  std::atomic<int> mostAtOnce = 0;
  std::atomic<int> onTheLoop = 0;
  std::atomic<int> higherThanTheLoop = 0;
  const int loopNiceness = ::getpriority(PRIO_PROCESS, 0);  // Linux: the calling thread's
  // The hook runs once per picture. It counts calls on the loop thread and calls with niceness no
  // greater than the loop's, which means equal or higher priority. It also records the most calls
  // running at once.
  windows.finishingPicture = [&] {
    if (std::this_thread::get_id() == loop) ++onTheLoop;
    if (::getpriority(PRIO_PROCESS, 0) <= loopNiceness) ++higherThanTheLoop;
    const int now = ++running;
    // compare_exchange_weak reloads `most` on failure, so the loop ends once `now` is no longer
    // above the maximum or the store succeeds.
    for (int most = mostAtOnce; now > most && !mostAtOnce.compare_exchange_weak(most, now);) {
    }
    // The 30 ms sleep keeps calls long enough to overlap when two workers run at once.
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    --running;
  };

  const Scene scene = create("Many");
  EXPECT_TRUE(std::all_of(scene.windows.begin(), scene.windows.end(),
                          [](const SavedWindow& window) { return window.snapshot.has_value(); }));
  EXPECT_EQ(onTheLoop, 0);
  EXPECT_EQ(higherThanTheLoop, 0);
  EXPECT_GE(mostAtOnce, 2);
}

// Renaming an unknown id gives a sentence that names the id and says how to find it.
TEST_F(RecordTest, ManagesNamesDeletionAndWallpapers) {
  windows.open("org.a", "one", Rect{10, 30, 200, 200});
  const Scene scene = create("Work");
  const Uuid missing = Uuid::random();

  EXPECT_EQ(manage(ManagementRequest::rename(scene.id, "Play")).scene->name, "Play");
  const ManagementResponse unknown = manage(ManagementRequest::rename(missing, "X"));
  EXPECT_EQ(unknown.error, "No scene has the id " + missing.text() + "; list the scenes to find it.");

  const std::filesystem::path text = folder / "not-a-picture.png";
  std::ofstream(text) << "hello";
  // A file named .png that holds text is refused with an error mentioning PNG.
  const ManagementResponse refused = manage(ManagementRequest::wallpaper(scene.id, text, "A"));
  EXPECT_NE(refused.error.value_or("").find("PNG"), std::string::npos);
  const std::filesystem::path png = folder / "sky.png";
  {
    // A blank 40x20 ARGB32 surface written by cairo gives a real PNG file.
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 40, 20);
    ASSERT_EQ(cairo_surface_write_to_png(surface, png.c_str()), CAIRO_STATUS_SUCCESS);
    cairo_surface_destroy(surface);
  }
  // Display C is not among the displays, so the request fails.
  EXPECT_FALSE(manage(ManagementRequest::wallpaper(scene.id, png, "C")).ok);
  ASSERT_TRUE(manage(ManagementRequest::wallpaper(scene.id, png, "B", WallpaperOptions{1, {}, {}})).ok);
  const SceneWallpaper wallpaper = *desktop->book().find(scene.id)->wallpaper;
  EXPECT_EQ(wallpaper.displayID, "B");
  EXPECT_EQ(wallpaper.options.scaling, 1);

  // Restoring draws the wallpaper once, on B, from the book's stored copy of the image with the
  // saved options.
  const std::optional<RestoreOutcome> outcome = restore(*desktop->book().find(scene.id));
  ASSERT_TRUE(outcome);
  EXPECT_EQ(outcome->wallpaperRestored, 1);
  ASSERT_EQ(windows.drawn.size(), 1u);
  EXPECT_EQ(windows.drawn[0].displayID, "B");
  EXPECT_EQ(windows.drawn[0].file, desktop->book().wallpapers().imageURL(wallpaper));
  EXPECT_EQ(windows.drawn[0].options, wallpaper.options);

  // Removal answers with the scene as it was, named "Play", clears the selection, and a second
  // removal of the same id fails.
  const ManagementResponse removed = manage(ManagementRequest::remove(scene.id));
  ASSERT_TRUE(removed.ok);
  EXPECT_EQ(removed.scene->name, "Play");
  EXPECT_TRUE(desktop->book().scenes().empty());
  EXPECT_FALSE(desktop->selected());
  EXPECT_FALSE(manage(ManagementRequest::remove(scene.id)).ok);
}

}  // namespace
}  // namespace kadrel::desktop::testing
