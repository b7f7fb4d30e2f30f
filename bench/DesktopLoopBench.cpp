// How long `kadrel status` waits while kadrel-desktop records or restores a
// large desktop: the built application runs on a private X server (Xvfb and
// openbox) with N windows, one thread asks it for its status every 5 ms over
// the command socket, as the command line does, while the benchmark's thread
// records a new scene (StatusDuringNew) or restores one after every window
// was moved away (StatusDuringRestore).
//
// Counters: the status answer's latency at the median, the 99th percentile and
// the maximum, in milliseconds (the goal is a p99 of at most 50 ms with 500
// windows), how many answers there were and how many took longer than the
// client's limit, and how long the operation itself took.
//
// Without Xvfb on PATH every benchmark is skipped.

#include <benchmark/benchmark.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <kadrel/desktop/testing/ClientWindow.hpp>
#include <kadrel/desktop/testing/XServer.hpp>
#include <kadrel/testing/TemporaryHome.hpp>

#include "DesktopProcess.hpp"
#include "x11/X11WindowSystem.hpp"

namespace kadrel::desktop {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

bool xvfbInstalled() {
  const char* path = std::getenv("PATH");
  const std::string folders = path != nullptr ? path : "/usr/bin:/bin";
  std::size_t start = 0;
  while (start <= folders.size()) {
    const std::size_t end = std::min(folders.find(':', start), folders.size());
    if (::access((std::filesystem::path(folders.substr(start, end - start)) / "Xvfb").c_str(), X_OK) == 0) {
      return true;
    }
    start = end + 1;
  }
  return false;
}

// `count` small top-level windows of one client connection (the server's
// client limit is far below 500 connections), each with its own title, laid
// out in a grid across the screen; they live as long as the object.
class WindowCrowd {
 public:
  WindowCrowd(const testing::XServer& server, int count) {
    connection_ = xcb_connect(server.display().c_str(), nullptr);
    if (xcb_connection_has_error(connection_)) throw std::runtime_error("cannot connect to " + server.display());
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data;
    const xcb_atom_t utf8 = atom("UTF8_STRING");
    const xcb_atom_t netName = atom("_NET_WM_NAME");
    const std::string wmClass = std::string("crowd") + '\0' + "Crowd" + '\0';
    const int columns = 36;
    for (int i = 0; i < count; ++i) {
      const xcb_window_t window = xcb_generate_id(connection_);
      const auto x = static_cast<std::int16_t>(10 + (i % columns) * 105);
      const auto y = static_cast<std::int16_t>(40 + (i / columns) % 12 * 85);
      const std::uint32_t values[] = {0x336699u + static_cast<std::uint32_t>(i) * 97u};
      xcb_create_window(connection_, XCB_COPY_FROM_PARENT, window, screen->root, x, y, 90, 60, 0,
                        XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, XCB_CW_BACK_PIXEL, values);
      const std::string title = "crowd " + std::to_string(i);
      xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, window, netName, utf8, 8,
                          static_cast<std::uint32_t>(title.size()), title.data());
      xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8,
                          static_cast<std::uint32_t>(wmClass.size()), wmClass.data());
      const std::uint32_t hints[18] = {1 | 2 | 4 | 8, static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y), 90,
                                       60};
      xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_NORMAL_HINTS, XCB_ATOM_WM_SIZE_HINTS,
                          32, 18, hints);
      xcb_map_window(connection_, window);
    }
    xcb_flush(connection_);
  }
  ~WindowCrowd() { xcb_disconnect(connection_); }
  WindowCrowd(const WindowCrowd&) = delete;
  WindowCrowd& operator=(const WindowCrowd&) = delete;

 private:
  xcb_atom_t atom(const char* name) {
    std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> reply(
        xcb_intern_atom_reply(
            connection_, xcb_intern_atom(connection_, 0, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr),
        &std::free);
    if (!reply) throw std::runtime_error(std::string("cannot intern ") + name);
    return reply->atom;
  }

  xcb_connection_t* connection_ = nullptr;
};

// A private home, a server with `count` managed windows, and kadrel-desktop
// running on it.
class Stage {
 public:
  explicit Stage(int count) : crowd(server, count) {
    if (!testing::waitUntil([&] { return static_cast<int>(user.windows().size()) >= count; }, 60s)) {
      throw std::runtime_error("the window manager did not list every window");
    }
    app.emplace(server.display());
  }

  // Moves every window by `offset` as a user would, and waits until the
  // manager has done it.
  void moveAll(double offset) {
    for (const WindowInfo& window : user.windows()) {
      user.moveResize(window.id,
                      Rect{window.frame.x + offset, window.frame.y + offset, window.frame.width, window.frame.height});
    }
    user.dispatchPending([](Change) {});  // sends the moves
    std::this_thread::sleep_for(1s);
  }

  kadrel::testing::TemporaryHome home;
  testing::XServer server;
  WindowCrowd crowd;
  x11::X11WindowSystem user{server.display()};
  std::optional<testing::DesktopProcess> app;
};

// Asks for the status every 5 ms while `operation` runs, and reports the
// answers' latencies.
template <class Operation>
void measureStatusDuring(benchmark::State& state, const testing::DesktopProcess& app, Operation operation) {
  std::vector<double> latencies;
  std::int64_t unanswered = 0;
  std::atomic<bool> running = true;
  std::thread poller([&] {
    while (running) {
      const auto start = Clock::now();
      try {
        app.command(LocalCommandRequest(Uuid::random(), LocalCommand::status));
      } catch (const std::exception&) {
        ++unanswered;
      }
      latencies.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
      std::this_thread::sleep_for(5ms);
    }
  });
  const auto start = Clock::now();
  try {
    operation();
  } catch (...) {
    running = false;
    poller.join();
    throw;
  }
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  running = false;
  poller.join();
  std::sort(latencies.begin(), latencies.end());
  // Nearest rank: a percentile is an answer that was really seen, and with
  // few answers the 99th is the slowest.
  const auto at = [&](double fraction) {
    if (latencies.empty()) return 0.0;
    const auto rank = static_cast<std::size_t>(std::ceil(fraction * static_cast<double>(latencies.size())));
    return latencies[std::max<std::size_t>(rank, 1) - 1];
  };
  state.SetIterationTime(seconds);
  state.counters["status_p50_ms"] = at(0.5);
  state.counters["status_p99_ms"] = at(0.99);
  state.counters["status_max_ms"] = latencies.empty() ? 0.0 : latencies.back();
  state.counters["answers"] = static_cast<double>(latencies.size());
  state.counters["unanswered"] = static_cast<double>(unanswered);
  state.counters["operation_s"] = seconds;
}

void StatusDuringNew(benchmark::State& state) {
  if (!xvfbInstalled()) return state.SkipWithError("Xvfb is not installed");
  Stage stage(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    measureStatusDuring(state, *stage.app, [&] {
      const ManagementResponse response = stage.app->manage(ManagementRequest::create("Bench"));
      if (!response.ok) throw std::runtime_error(response.error.value_or("no scene"));
    });
  }
}
BENCHMARK(StatusDuringNew)->Arg(50)->Arg(500)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

void StatusDuringRestore(benchmark::State& state) {
  if (!xvfbInstalled()) return state.SkipWithError("Xvfb is not installed");
  Stage stage(static_cast<int>(state.range(0)));
  const ManagementResponse created = stage.app->manage(ManagementRequest::create("Bench"));
  if (!created.ok) return state.SkipWithError(created.error.value_or("no scene").c_str());
  for (auto _ : state) {
    stage.moveAll(30);
    measureStatusDuring(state, *stage.app, [&] {
      const LocalCommandResponse response =
          stage.app->command(LocalCommandRequest(Uuid::random(), LocalCommand::restore, created.scene->id));
      if (!response.outcome) throw std::runtime_error("the restore gave no outcome");
      state.counters["restored"] = static_cast<double>(response.outcome->restored);
    });
  }
}
BENCHMARK(StatusDuringRestore)->Arg(50)->Arg(500)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace kadrel::desktop

BENCHMARK_MAIN();
