#pragma once
// The fixture of the tests that run kadrel-desktop on a private X server: a
// temporary home, the server with its window manager, the test's own view of
// the windows, and the few steps every test takes (open a program, place a
// window as a user would, record a scene, restore it).

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include <kadrel/SceneStore.hpp>
#include <kadrel/desktop/testing/ClientWindow.hpp>
#include <kadrel/desktop/testing/XServer.hpp>
#include <kadrel/testing/TemporaryHome.hpp>

#include "DesktopProcess.hpp"
#include "common/DesktopPaths.hpp"
#include "x11/X11WindowSystem.hpp"

namespace kadrel::desktop::testing {

// Within a point, as a restore counts it.
inline bool near(const Rect& a, const Rect& b) { return Scene::layoutMatches({a}, {b}, 1.0); }

class DesktopTest : public ::testing::Test {
 protected:
  explicit DesktopTest(XServer::Options options = {}) : server(std::move(options)) {}

  Launched open(std::string executable, std::string geometry, std::string title) {
    return server.open(
        {.executable = std::move(executable), .geometry = std::move(geometry), .title = std::move(title)});
  }

  std::optional<WindowInfo> window(std::uint32_t id) {
    view.dispatchPending([](Change) {});
    for (const WindowInfo& info : view.windows()) {
      if (info.id == id) return info;
    }
    return std::nullopt;
  }

  bool minimized(std::uint32_t id) {
    const std::optional<WindowInfo> info = window(id);
    return info && info->minimized;
  }

  // Moves a window as a user would, and waits until the manager did it.
  void place(std::uint32_t id, const Rect& frame) {
    view.moveResize(id, frame);
    view.dispatchPending([](Change) {});
    ASSERT_TRUE(waitUntil([&] { return near(window(id)->frame, frame); })) << "could not move " << id;
  }

  // The displays once they have stayed the same for a second and a half:
  // the window manager has moved its panels for a change of monitors.
  std::vector<Display> settledDisplays() {
    using namespace std::chrono_literals;
    std::vector<Display> displays = view.displays();
    auto calmSince = std::chrono::steady_clock::now();
    const auto deadline = calmSince + 10s;
    while (std::chrono::steady_clock::now() - calmSince < 1500ms && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(20ms);
      view.dispatchPending([](Change) {});
      std::vector<Display> now = view.displays();
      if (now != displays) displays = std::move(now), calmSince = std::chrono::steady_clock::now();
    }
    return displays;
  }

  Scene stored(const Uuid& id) {
    for (const Scene& scene : SceneStore(paths::scenesFolder()).load().scenes) {
      if (scene.id == id) return scene;
    }
    ADD_FAILURE() << "scene " << id.text() << " is not stored";
    return {};
  }

  Scene create(const DesktopProcess& app, std::string name,
               std::optional<std::vector<std::string>> displayIDs = std::nullopt) {
    const ManagementResponse response = app.manage(ManagementRequest::create(std::move(name), std::move(displayIDs)));
    EXPECT_TRUE(response.ok) << response.error.value_or("");
    return response.ok ? stored(response.scene->id) : Scene{};
  }

  RestoreOutcome restore(const DesktopProcess& app, const Scene& scene) {
    const LocalCommandResponse response =
        app.command(LocalCommandRequest(Uuid::random(), LocalCommand::restore, scene.id));
    EXPECT_TRUE(response.outcome) << toJson(response);
    return response.outcome.value_or(RestoreOutcome{});
  }

  const SavedWindow& saved(const Scene& scene, std::string_view title) {
    for (const SavedWindow& window : scene.windows) {
      if (window.title == title) return window;
    }
    throw std::runtime_error("no saved window " + std::string(title));
  }

  kadrel::testing::TemporaryHome home;
  XServer server;
  x11::X11WindowSystem view{server.display()};
};

// The application on openbox, the window manager most tests run under.
class DesktopIntegration : public DesktopTest {};

}  // namespace kadrel::desktop::testing
