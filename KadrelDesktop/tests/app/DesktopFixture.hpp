#pragma once
// A desktop application on a fake window system, in a temporary folder, with
// its event loop driven by the test.

#include <gtest/gtest.h>

#include <asio/co_spawn.hpp>
#include <asio/io_context.hpp>

#include <algorithm>
#include <chrono>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <kadrel/testing/TemporaryDirectory.hpp>

#include "FakeWindowSystem.hpp"
#include "app/Desktop.hpp"
#include "app/WindowSystemWatcher.hpp"

namespace kadrel::desktop::testing {

// Whether a line of `details` holds `text`.
inline bool mentions(const std::vector<std::string>& details, std::string_view text) {
  return std::any_of(details.begin(), details.end(),
                     [&](const std::string& line) { return line.find(text) != std::string::npos; });
}

inline Display display(std::string id, double x, double width = 1000, double height = 800) {
  return Display{std::move(id), "Monitor", Rect{x, 0, width, height}, Rect{x, 20, width, height - 20}};
}

class DesktopFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    windows.setDisplays({display("A", 0), display("B", 1000)});
    desktop = std::make_shared<Desktop>(windows, context.get_executor(), workers,
                                        DesktopFolders{folder / "Scenes", folder.path(), folder / "browser.sock"},
                                        [this] { return now; });
    desktop->start();
    watcher = std::make_unique<WindowSystemWatcher>(
        context.get_executor(), windows, [this](Change change) { desktop->changed(change); }, [] {});
    watcher->start();
  }

  void TearDown() override { watcher->stop(); }

  // One management action, carried out on the loop.
  ManagementResponse manage(ManagementRequest request) { return complete(desktop->manage(std::move(request))); }

  // Records a new scene through the management protocol.
  Scene create(std::string name, std::optional<std::vector<std::string>> displayIDs = std::nullopt) {
    const ManagementResponse response = manage(ManagementRequest::create(std::move(name), displayIDs));
    EXPECT_TRUE(response.ok) << response.error.value_or("");
    return *desktop->book().find(response.scene->id);
  }

  // Runs `operation` on the loop until it finishes.
  template <class T>
  T complete(asio::awaitable<T> operation) {
    std::optional<T> result;
    std::exception_ptr failure;
    asio::co_spawn(context, std::move(operation), [&](std::exception_ptr error, T value) {
      failure = error;
      result = std::move(value);
      context.stop();
    });
    context.restart();
    context.run();
    if (failure) std::rethrow_exception(failure);
    return std::move(*result);
  }

  // Lets the loop handle events and timers for `duration`.
  void runFor(std::chrono::milliseconds duration) {
    context.restart();
    context.run_for(duration);
  }

  std::optional<RestoreOutcome> restore(const Scene& scene) {
    return complete(desktop->restoreScene(scene.id, Uuid::random()));
  }

  // Selects `scene` as the router does and lets the switch finish.
  void select(const Scene& scene) {
    desktop->selectScene(scene.id);
    waitWhileBusy();
  }

  // Runs the loop until the application has finished what it is busy with
  // (a switch, or a save handed to the workers).
  void waitWhileBusy() {
    context.restart();
    while (desktop->commandStatus().busy) context.run_one();
  }

  // Lets the loop handle the events that wait, without waiting for more.
  void handleEvents() {
    context.restart();
    context.poll();
  }

  kadrel::testing::TemporaryDirectory folder;
  Date now{1000};  // the application's clock for auto-save
  asio::io_context context;
  Workers workers;
  FakeWindowSystem windows;
  std::shared_ptr<Desktop> desktop;
  std::unique_ptr<WindowSystemWatcher> watcher;
};

}  // namespace kadrel::desktop::testing
