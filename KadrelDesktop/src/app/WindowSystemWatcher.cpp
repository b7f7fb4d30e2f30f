/*
 * Watches the window system's descriptor and hands its events on. `State` is shared with its own
 * pending wait through `shared_from_this`, so a wait in flight keeps it alive after the watcher is
 * gone. `start` logs the displays, handles what is queued, then waits; each readable wake handles
 * events and waits again. Both `stop` and a throw set `stopped`, which ends the loop at its next
 * check.
 */
#include "app/WindowSystemWatcher.hpp"

#include <asio/posix/stream_descriptor.hpp>

#include <exception>
#include <string>
#include <utility>

#include "app/EventLog.hpp"

namespace kadrel::desktop {

struct WindowSystemWatcher::State : std::enable_shared_from_this<State> {
  State(asio::any_io_executor executor, WindowSystem& windows, std::function<void(Change)> changed,
        std::function<void()> failed)
      : executor(executor),
        windows(windows),
        descriptor(executor, windows.fileDescriptor()),
        changed(std::move(changed)),
        failed(std::move(failed)) {}

  ~State() {
    // The descriptor belongs to the window system's connection.
    descriptor.release();
  }

  void dispatch() {
    if (stopped) return;
    try {
      bool displaysChanged = false;
      windows.dispatchPending([&](Change change) {
        // Collects whether any change in the batch was a display change, so the displays are
        // logged once per batch.
        displaysChanged = displaysChanged || change.kind == Change::displays;
        changed(std::move(change));
      });
      if (displaysChanged) EventLog::displays(windows.displays(), shownDisplays);
    } catch (const std::exception&) {
      stopped = true;
      // `failed` runs once, because `dispatch` returns early once `stopped` is set.
      failed();
    }
  }

  void wait() {
    if (stopped) return;
    descriptor.async_wait(asio::posix::stream_descriptor::wait_read,
                          [self = shared_from_this()](const std::error_code& error) {
                            // A wait cancelled by `stop` completes with an error and ends the
                            // loop. The `stopped` check covers a handler already queued when
                            // `stop` ran.
                            if (error || self->stopped) return;
                            self->dispatch();
                            self->wait();
                          });
  }

  asio::any_io_executor executor;
  WindowSystem& windows;
  asio::posix::stream_descriptor descriptor;
  std::function<void(Change)> changed;
  std::function<void()> failed;
  bool stopped = false;
  std::string shownDisplays;  // as last logged
};

WindowSystemWatcher::WindowSystemWatcher(asio::any_io_executor executor, WindowSystem& windows,
                                         std::function<void(Change)> changed, std::function<void()> failed)
    : state_(std::make_shared<State>(std::move(executor), windows, std::move(changed), std::move(failed))) {}

WindowSystemWatcher::~WindowSystemWatcher() { stop(); }

void WindowSystemWatcher::start() {
  // The displays at start, so that the log says what later lines change.
  EventLog::displays(state_->windows.displays(), state_->shownDisplays);
  // Handled before the first wait, because events already queued never make the descriptor
  // readable.
  state_->dispatch();
  state_->wait();
}

void WindowSystemWatcher::dispatch() { state_->dispatch(); }

void WindowSystemWatcher::stop() {
  if (state_->stopped) return;
  state_->stopped = true;
  std::error_code ignored;
  // Cancelling makes the pending wait complete at once; its error is ignored.
  state_->descriptor.cancel(ignored);
}

}  // namespace kadrel::desktop
