#include "app/ChangeSignal.hpp"

#include <asio/redirect_error.hpp>
#include <asio/steady_timer.hpp>
#include <asio/use_awaitable.hpp>

#include <vector>

namespace kadrel::desktop {
namespace {

constexpr auto kBurst = std::chrono::milliseconds(5);

}  // namespace

// The timers of the coroutines that wait; notify() cancels them all.
struct ChangeSignal::Waiters {
  std::vector<asio::steady_timer*> timers;
};

ChangeSignal::ChangeSignal(asio::any_io_executor executor)
    : executor_(std::move(executor)), waiters_(std::make_shared<Waiters>()) {}

ChangeSignal::~ChangeSignal() = default;

void ChangeSignal::notify() {
  for (asio::steady_timer* timer : waiters_->timers) timer->cancel();
}

asio::awaitable<bool> ChangeSignal::until(std::function<bool()> done, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  const std::shared_ptr<Waiters> waiters = waiters_;
  asio::steady_timer timer(executor_);
  // Unregisters the timer however the coroutine ends, destruction included.
  struct Registration {
    Waiters& waiters;
    asio::steady_timer* timer;
    ~Registration() { std::erase(waiters.timers, timer); }
  } registration{*waiters, &timer};
  waiters->timers.push_back(&timer);
  while (!done()) {
    if (std::chrono::steady_clock::now() >= deadline) co_return false;
    timer.expires_at(deadline);  // also clears a cancellation that came while awake
    asio::error_code woken;
    co_await timer.async_wait(asio::redirect_error(asio::use_awaitable, woken));
    // Changes come in bursts (a move is several events); look once the
    // burst has passed rather than after each of its events.
    if (woken == asio::error::operation_aborted && std::chrono::steady_clock::now() + kBurst < deadline) {
      timer.expires_after(kBurst);
      co_await timer.async_wait(asio::redirect_error(asio::use_awaitable, woken));
    }
  }
  co_return true;
}

asio::awaitable<void> ChangeSignal::sleep(std::chrono::nanoseconds duration) {
  asio::steady_timer timer(executor_, duration);
  co_await timer.async_wait(asio::use_awaitable);
}

}  // namespace kadrel::desktop
