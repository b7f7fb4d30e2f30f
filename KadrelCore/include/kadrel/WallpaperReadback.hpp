#pragma once

// The one public header besides the command router's that needs Asio: the
// wait is a coroutine on the application's main executor.

#include <asio/any_io_executor.hpp>
#include <asio/awaitable.hpp>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>

// Waits until the system shows a new desktop picture, by polling what it
// reports as the current one.
namespace kadrel::WallpaperReadback {

enum class Result {
  confirmed,    // the system reported the expected picture
  timedOut,     // the budget of time or of attempts ran out first
  interrupted,  // cancelled, told to stop, or a pause failed
};

inline constexpr double kBudgetSeconds = 3.0;  // from the first reading of the clock
inline constexpr double kLongestPause = 0.1;   // seconds
inline constexpr int kMaximumPauses = 30;      // so at most 31 reads
inline constexpr double kNanosecondsPerSecond = 1'000'000'000.0;

// Polls `read` until it names `expected` (both compared with "." and ".."
// steps removed), and answers how the wait ended; never throws. May be
// awaited from any executor: the wait moves to `mainExecutor`, the
// application's main thread, before its first step, so `read`,
// `shouldContinue`, `now` and `pause` are always called there, and the main
// thread is free for other work while `pause` suspends. The answer comes back
// on the awaiting coroutine's own executor.
//
// - `read`: the picture currently shown, if the system says.
// - `shouldContinue`: the caller's condition for going on; false ends the
//   wait as interrupted. Asked before the first read, after every read and
//   twice after every pause.
// - `now`: a clock in seconds; only differences of its readings count.
// - `pause`: suspends for the given nanoseconds (at most 100,000,000); an
//   exception from it ends the wait as interrupted.
//
// Cancellation is Asio's per-operation cancellation of the awaiting
// coroutine (terminal by default), signalled on the main thread, since the
// wait's own state lives there: it is checked before every read, after
// every read (so a cancelled wait never reports confirmed) and after every
// pause, and it makes a pending pause fail. The functions must not throw
// (except `pause`) and are not kept beyond the call.
asio::awaitable<Result> wait(asio::any_io_executor mainExecutor, std::filesystem::path expected,
                             std::function<std::optional<std::filesystem::path>()> read,
                             std::function<bool()> shouldContinue, std::function<double()> now,
                             std::function<asio::awaitable<void>(std::uint64_t)> pause);

}  // namespace kadrel::WallpaperReadback
