#include "kadrel/WallpaperReadback.hpp"

#include <asio/co_spawn.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>

#include <algorithm>
#include <utility>

namespace kadrel::WallpaperReadback {
namespace {

// The wait itself, on the executor it was spawned on. The arguments are taken
// by value: a coroutine outlives its caller's temporaries at its first
// suspension.
asio::awaitable<Result> waitHere(std::filesystem::path expected,
                                 std::function<std::optional<std::filesystem::path>()> read,
                                 std::function<bool()> shouldContinue, std::function<double()> now,
                                 std::function<asio::awaitable<void>(std::uint64_t)> pause) {
  const double start = now();
  const std::filesystem::path target = expected.lexically_normal();
  const asio::cancellation_state cancellation = co_await asio::this_coro::cancellation_state;
  const auto stopped = [&] { return cancellation.cancelled() != asio::cancellation_type::none || !shouldContinue(); };

  if (stopped()) co_return Result::interrupted;
  int attempts = 0;
  for (;;) {
    std::optional<std::filesystem::path> current = read();
    if (current) current = current->lexically_normal();
    // Checked before the comparison: a cancelled wait never confirms.
    if (stopped()) co_return Result::interrupted;
    if (current && *current == target) co_return Result::confirmed;

    const double remaining = start - now() + kBudgetSeconds;
    if (attempts == kMaximumPauses) co_return Result::timedOut;
    // A clock that reads NaN leaves no budget (and no pause length) to trust.
    if (!(remaining > 0)) co_return Result::timedOut;

    const auto nanoseconds = static_cast<std::uint64_t>(std::min(remaining, kLongestPause) * kNanosecondsPerSecond);
    bool paused = true;
    try {
      co_await pause(nanoseconds);
    } catch (...) {
      paused = false;
    }
    if (!paused) co_return Result::interrupted;
    if (stopped()) co_return Result::interrupted;

    // The next attempt.
    if (stopped()) co_return Result::interrupted;
    ++attempts;
  }
}

}  // namespace

asio::awaitable<Result> wait(asio::any_io_executor mainExecutor, std::filesystem::path expected,
                             std::function<std::optional<std::filesystem::path>()> read,
                             std::function<bool()> shouldContinue, std::function<double()> now,
                             std::function<asio::awaitable<void>(std::uint64_t)> pause) {
  // Posting to the main executor would resume this coroutine on its own
  // executor again; a coroutine spawned there runs there for good, and the
  // awaiting coroutine's cancellation reaches it through co_spawn.
  co_return co_await asio::co_spawn(
      mainExecutor,
      waitHere(std::move(expected), std::move(read), std::move(shouldContinue), std::move(now), std::move(pause)),
      asio::use_awaitable);
}

}  // namespace kadrel::WallpaperReadback
