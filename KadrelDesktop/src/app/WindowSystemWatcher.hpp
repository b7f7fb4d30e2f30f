#pragma once
// Watches the window system's connection on the main executor: when its
// descriptor turns readable, every queued event is handled and the changes
// are passed on. A reply the application waits for may bring events along
// that are then queued without the descriptor turning readable, so the loop
// calls `dispatch()` after each handler it runs; that is also when the window
// system sends the requests the handler queued. No timer, no polling: idle
// means asleep in the kernel.

#include <asio/any_io_executor.hpp>

#include <functional>
#include <memory>

#include "windowing/WindowSystem.hpp"

namespace kadrel::desktop {

class WindowSystemWatcher {
 public:
  // `failed` is called once when the window system throws (the connection is
  // gone); the watcher stops then.
  WindowSystemWatcher(asio::any_io_executor executor, WindowSystem& windows, std::function<void(Change)> changed,
                      std::function<void()> failed);
  ~WindowSystemWatcher();
  WindowSystemWatcher(const WindowSystemWatcher&) = delete;
  WindowSystemWatcher& operator=(const WindowSystemWatcher&) = delete;

  void start();
  // Handles whatever is queued now, without waiting.
  void dispatch();
  void stop();

  struct State;

 private:
  std::shared_ptr<State> state_;
};

}  // namespace kadrel::desktop
