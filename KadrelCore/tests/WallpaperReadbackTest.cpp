/*
 * Exercises WallpaperReadback::wait, a coroutine that repeatedly reads which picture the system
 * shows until it equals an expected path, pausing between reads, and ends as confirmed, timed out
 * or interrupted. Its reader, continue check, clock and pause are all injected, so the Readback
 * harness can count each call and script each answer by call number. Later tests run the wait with
 * real timers and a second thread to check cancellation and which executor calls the functions.
 */
#include <gtest/gtest.h>

#include <asio/bind_cancellation_slot.hpp>
#include <asio/cancellation_signal.hpp>
#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/executor_work_guard.hpp>
#include <asio/io_context.hpp>
#include <asio/steady_timer.hpp>
#include <asio/use_awaitable.hpp>

#include <chrono>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <functional>
#include <limits>
#include <optional>
#include <stdexcept>
#include <thread>
#include <vector>

#include "kadrel/WallpaperReadback.hpp"

namespace kadrel {
namespace {

using Result = WallpaperReadback::Result;
using Path = std::filesystem::path;

const Path kExpected = "/Users/me/Library/Application Support/Kadrel/Wallpapers/A.png";

// One wait on an io_context standing in for the main thread, with every
// contact to the outside world recorded. By default the system never shows
// the expected picture, the clock stands still and pauses return at once.
struct Readback {
  // Each scripted function receives the 1-based number of its own call, because the lambdas passed
  // to wait increment the matching counter before calling it.
  std::function<std::optional<Path>(int read)> answer = [](int) { return std::nullopt; };
  std::function<double(int reading)> clock = [](int) { return 0.0; };
  std::function<bool(int asked)> goOn = [](int) { return true; };
  bool failPause = false;

  int reads = 0;
  int clockReadings = 0;
  int continuesAsked = 0;
  std::vector<std::uint64_t> pauses;
  // Bound to the completion handler's cancellation slot, so emitting it reaches the running wait.
  asio::cancellation_signal cancel;

  Result wait() {
    asio::io_context mainThread;
    std::optional<Result> result;
    asio::co_spawn(mainThread,
                   WallpaperReadback::wait(
                       mainThread.get_executor(), kExpected, [&] { return answer(++reads); },
                       [&] { return goOn(++continuesAsked); }, [&] { return clock(++clockReadings); },
                       [&](std::uint64_t nanoseconds) -> asio::awaitable<void> {
                         pauses.push_back(nanoseconds);
                         // The pause throws instead of returning. The handler's check that no
                         // error arrives shows that the wait turns this into a result.
                         if (failPause) throw std::runtime_error("cut short");
                         co_return;
                       }),
                   asio::bind_cancellation_slot(cancel.slot(), [&](std::exception_ptr error, Result value) {
                     EXPECT_FALSE(error);
                     result = value;
                   }));
    // The 10 s bound stops a wait that never completes; result then stays empty and the check
    // below fails.
    mainThread.run_for(std::chrono::seconds(10));
    EXPECT_TRUE(result) << "the wait did not end";
    // The fallback only gives the caller a value once that failure has been recorded.
    return result.value_or(Result::interrupted);
  }
};

TEST(WallpaperReadback, ConfirmsAtOnceWhenTheSystemShowsTheExpectedPicture) {
  // Paths with . and .. components also confirm, so the comparison does not require identical
  // spelling.
  for (const Path& shown : {kExpected, Path("/Users/me/Library/./Application Support/Kadrel/Wallpapers/A.png"),
                            Path("/Users/me/Library/Application Support/Kadrel/Scenes/../Wallpapers/A.png")}) {
    Readback run;
    run.answer = [&](int) { return shown; };
    EXPECT_EQ(run.wait(), Result::confirmed) << shown;
    EXPECT_EQ(run.reads, 1);
    EXPECT_TRUE(run.pauses.empty());
  }
}

TEST(WallpaperReadback, ConfirmsWhenThePictureAppearsLater) {
  Readback run;
  // Reads 1 to 3 see another picture, and each of them is followed by one pause.
  run.answer = [](int read) { return read < 4 ? std::optional<Path>("/old.png") : kExpected; };
  EXPECT_EQ(run.wait(), Result::confirmed);
  EXPECT_EQ(run.reads, 4);
  EXPECT_EQ(run.pauses.size(), 3U);
}

TEST(WallpaperReadback, AStillClockEndsAfter31ReadsAnd30FullPauses) {
  Readback run;
  // With the clock fixed at 0 the time budget never runs out, so only the limit of 31 reads ends
  // the wait, with a 100 ms pause between each pair of reads.
  EXPECT_EQ(run.wait(), Result::timedOut);
  EXPECT_EQ(run.reads, 31);
  EXPECT_EQ(run.pauses, std::vector<std::uint64_t>(30, 100'000'000));
  // Once at the start and once per read; before the first read, after every
  // read, and twice after every pause.
  EXPECT_EQ(run.clockReadings, 32);
  EXPECT_EQ(run.continuesAsked, 1 + 31 + 2 * 30);
}

// The budget is 3 s, and each pause is the smaller of 100 ms and the time left. At 2.96 s, 3.0 -
// 2.96 = 0.04 s gives a 40,000,000 ns pause. A NaN reading counts as past the budget.
TEST(WallpaperReadback, TheTimeBudgetCountsFromTheFirstClockReading) {
  struct Case {
    const char* name;
    std::function<double(int)> clock;
    int reads;
    std::vector<std::uint64_t> pauses;
  };
  const Case cases[] = {
      {"past the budget after one read", [](int reading) { return reading == 1 ? 0.0 : 3.0; }, 1, {}},
      {"2.96 s after the start",
       [](int reading) { return reading == 1   ? 0.0
                                : reading == 2 ? 2.96
                                               : 3.5; },
       2,
       {40'000'000}},
      {"2.5 s after the start",
       [](int reading) { return reading == 1   ? 0.0
                                : reading == 2 ? 2.5
                                               : 9.0; },
       2,
       {100'000'000}},
      {"a clock that reads NaN",
       [](int reading) { return reading == 1 ? 0.0 : std::numeric_limits<double>::quiet_NaN(); },
       1,
       {}},
  };
  for (const Case& c : cases) {
    Readback run;
    run.clock = c.clock;
    EXPECT_EQ(run.wait(), Result::timedOut) << c.name;
    EXPECT_EQ(run.reads, c.reads) << c.name;
    EXPECT_EQ(run.pauses, c.pauses) << c.name;
  }
}

// The continue check is asked before the first read, so refusing at once means no read happens at
// all.
TEST(WallpaperReadback, InterruptedByTheCallerByCancellationOrByAFailingPause) {
  {
    Readback run;
    run.goOn = [](int) { return false; };
    EXPECT_EQ(run.wait(), Result::interrupted);
    EXPECT_EQ(run.reads, 0);
  }
  {
    Readback run;
    run.goOn = [](int asked) { return asked < 4; };  // before the first read, after it, then after the pause
    EXPECT_EQ(run.wait(), Result::interrupted);
    EXPECT_EQ(run.reads, 1);
    EXPECT_EQ(run.pauses.size(), 1U);
  }
  {
    Readback run;
    run.answer = [&](int) {
      // Cancelling inside a read that finds the picture still ends as interrupted, so cancellation
      // is checked after a read before confirming.
      run.cancel.emit(asio::cancellation_type::terminal);
      return kExpected;
    };
    EXPECT_EQ(run.wait(), Result::interrupted) << "cancelled during a read that found the picture";
    EXPECT_EQ(run.reads, 1);
  }
  {
    Readback run;
    run.failPause = true;
    EXPECT_EQ(run.wait(), Result::interrupted);
    EXPECT_EQ(run.reads, 1);
  }
}

TEST(WallpaperReadback, CancellationCutsARealPauseShort) {
  asio::io_context mainThread;
  asio::cancellation_signal cancel;
  std::optional<Result> result;
  int reads = 0;
  asio::co_spawn(
      mainThread,
      WallpaperReadback::wait(
          mainThread.get_executor(), kExpected,
          [&]() -> std::optional<Path> {
            ++reads;
            return std::nullopt;
          },
          [] { return true; }, [] { return 0.0; },
          [&](std::uint64_t nanoseconds) -> asio::awaitable<void> {
            // Time is scaled by 100, so the first 100 ms pause would wait 10 s, as long as run_for
            // allows. Ending interrupted after one read therefore needs the 20 ms cancellation to
            // cut the timer short.
            asio::steady_timer timer(co_await asio::this_coro::executor, std::chrono::nanoseconds(nanoseconds * 100));
            co_await timer.async_wait(asio::use_awaitable);
          }),
      asio::bind_cancellation_slot(cancel.slot(), [&](std::exception_ptr, Result value) { result = value; }));
  asio::steady_timer soon(mainThread, std::chrono::milliseconds(20));
  soon.async_wait([&](std::error_code) { cancel.emit(asio::cancellation_type::terminal); });
  mainThread.run_for(std::chrono::seconds(10));
  EXPECT_EQ(result, Result::interrupted);
  EXPECT_EQ(reads, 1);
}

TEST(WallpaperReadback, RunsOnTheMainExecutorWhoeverAwaitsIt) {
  asio::io_context mainThread;
  // Without the guard, mainThread.run_for could return before the other thread posts the wait's
  // work to it. Resetting the guard once the wait has returned lets run_for finish.
  auto keepMainRunning = asio::make_work_guard(mainThread);
  asio::io_context elsewhere;
  // Written on whichever thread calls, read only after both threads are done.
  std::vector<std::thread::id> calledOn;
  std::thread::id resumedOn;
  std::optional<Result> result;
  int reads = 0;
  asio::co_spawn(
      elsewhere,
      [&]() -> asio::awaitable<void> {
        // Awaited from a coroutine on elsewhere, which runs on the second thread, yet every
        // injected function must be called on mainThread, which this test thread runs.
        result = co_await WallpaperReadback::wait(
            mainThread.get_executor(), kExpected,
            [&]() -> std::optional<Path> {
              calledOn.push_back(std::this_thread::get_id());
              return ++reads == 3 ? std::optional<Path>(kExpected) : std::nullopt;
            },
            [&] {
              calledOn.push_back(std::this_thread::get_id());
              return true;
            },
            [&] {
              calledOn.push_back(std::this_thread::get_id());
              return 0.0;
            },
            [&](std::uint64_t) -> asio::awaitable<void> {
              calledOn.push_back(std::this_thread::get_id());
              co_return;
            });
        resumedOn = std::this_thread::get_id();
        keepMainRunning.reset();
      },
      asio::detached);
  std::thread other([&] { elsewhere.run_for(std::chrono::seconds(10)); });
  const std::thread::id otherThread = other.get_id();
  mainThread.run_for(std::chrono::seconds(10));
  other.join();

  EXPECT_EQ(result, Result::confirmed);
  EXPECT_EQ(reads, 3);
  ASSERT_FALSE(calledOn.empty());
  EXPECT_EQ(calledOn, std::vector<std::thread::id>(calledOn.size(), std::this_thread::get_id()))
      << "every function is called on the main thread";
  EXPECT_EQ(resumedOn, otherThread) << "the answer comes back to the awaiting executor";
}

}  // namespace
}  // namespace kadrel
