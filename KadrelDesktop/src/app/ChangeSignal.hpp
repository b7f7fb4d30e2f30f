#pragma once
// Lets a coroutine on the main executor sleep until the window system reports
// a change or a time limit passes, whichever comes first: how a restore waits
// for the window manager to carry out its requests without polling.

#include <asio/any_io_executor.hpp>
#include <asio/awaitable.hpp>

#include <chrono>
#include <functional>
#include <memory>

namespace kadrel::desktop {

class ChangeSignal {
 public:
  explicit ChangeSignal(asio::any_io_executor executor);
  ~ChangeSignal();
  ChangeSignal(const ChangeSignal&) = delete;
  ChangeSignal& operator=(const ChangeSignal&) = delete;

  // Wakes every waiter.
  void notify();

  // Suspends until `done()` is true, checking it at once and after every
  // change, or until `limit` has passed. Answers `done()` as it was last.
  asio::awaitable<bool> until(std::function<bool()> done, std::chrono::milliseconds limit);

  // Suspends for `duration`, ignoring changes.
  asio::awaitable<void> sleep(std::chrono::nanoseconds duration);

 private:
  struct Waiters;
  asio::any_io_executor executor_;
  std::shared_ptr<Waiters> waiters_;
};

}  // namespace kadrel::desktop
