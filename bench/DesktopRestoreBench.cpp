// The desktop application restoring scenes on a private X server (Xvfb and
// openbox, as the x11 tests use), in process, on its own event loop.
//
// RestoreFiftyWindows: every window of a 50-window scene moved away, then
// restored (animated, checked, focus raised). Counters: the restore's time as
// a multiple of the motion's duration plus 100 ms (the goal is at most 1),
// and as a multiple of the floor, 50 plain moves waited for until the window
// manager has carried them out (MoveFiftyWindows, measured the same way).
// SaveRestoreCycles: 1,000 cycles of re-recording and restoring a scene;
// counter: resident memory after them as a multiple of that after the first
// 50 (the goal is about 1: nothing grows per cycle).
//
// Without Xvfb on PATH every benchmark is skipped, so a smoke run of all
// benchmarks passes on a machine without X.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <asio/co_spawn.hpp>
#include <asio/io_context.hpp>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <kadrel/WindowMotion.hpp>
#include <kadrel/desktop/testing/XServer.hpp>
#include <kadrel/testing/TemporaryDirectory.hpp>

#include "XvfbInstalled.hpp"
#include "app/Desktop.hpp"
#include "app/WindowSystemWatcher.hpp"
#include "x11/X11WindowSystem.hpp"

namespace kadrel::desktop {
namespace {

using namespace std::chrono_literals;

std::size_t residentBytes() {
  std::ifstream statm("/proc/self/statm");
  std::size_t pages = 0;
  std::size_t resident = 0;
  statm >> pages >> resident;
  return resident * static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
}

// A server with `count` small windows in a grid, the application's desktop
// on its own connection, and a second connection to move windows as a user.
class Bench {
 public:
  explicit Bench(int count) {
    for (int i = 0; i < count; ++i) {
      const int x = 20 + (i % 10) * 360;
      const int y = 40 + (i / 10) * 200;
      windows.push_back(server
                            .open({.executable = "xlogo",
                                   .geometry = "200x120+" + std::to_string(x) + "+" + std::to_string(y),
                                   .title = "bench-" + std::to_string(i)})
                            .window);
    }
    desktop = std::make_shared<Desktop>(live, context.get_executor(), workers,
                                        DesktopFolders{folder / "Scenes", folder.path(), folder / "browser.sock"});
    desktop->start();
    watcher = std::make_unique<WindowSystemWatcher>(
        context.get_executor(), live, [this](Change change) { desktop->changed(change); }, [] {});
    watcher->start();
    const ManagementResponse created = complete(desktop->manage(ManagementRequest::create("Bench")));
    if (!created.ok) throw std::runtime_error(created.error.value_or("no scene"));
    scene = created.scene->id;
  }

  ~Bench() { watcher->stop(); }

  // Moves every window by `offset` and waits until the manager has done it.
  void moveAll(double offset) {
    std::vector<std::pair<std::uint32_t, Rect>> targets;
    for (const WindowInfo& window : user.windows()) {
      targets.emplace_back(
          window.id, Rect{window.frame.x + offset, window.frame.y + offset, window.frame.width, window.frame.height});
    }
    for (const auto& [id, frame] : targets) user.moveResize(id, frame);
    user.dispatchPending([](Change) {});
    waitFor([&] {
      for (const WindowInfo& window : user.windows()) {
        for (const auto& [id, frame] : targets) {
          if (id == window.id && !Scene::layoutMatches({window.frame}, {frame}, 1.0)) return false;
        }
      }
      return true;
    });
  }

  // Runs `operation` as the application's loop does: the window system gets
  // control after each handler, and sends what the handler asked for.
  template <class T>
  T complete(asio::awaitable<T> operation) {
    std::optional<T> result;
    bool done = false;
    asio::co_spawn(context, std::move(operation), [&](std::exception_ptr, T value) {
      result = std::move(value);
      done = true;
    });
    context.restart();
    while (!done && context.run_one()) watcher->dispatch();
    if (!result) throw std::runtime_error("the operation failed");
    return std::move(*result);
  }

  std::optional<RestoreOutcome> restore() { return complete(desktop->restoreScene(scene, Uuid::random())); }

  void record() {
    if (!complete(desktop->manage(ManagementRequest::record(scene))).ok) throw std::runtime_error("record failed");
  }

  // Finer than the fixture's waitUntil, as its step would count in the floor.
  template <class Done>
  static void waitFor(Done done) {
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (!done() && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(2ms);
  }

  kadrel::testing::TemporaryDirectory folder;
  testing::XServer server;
  std::vector<std::uint32_t> windows;
  x11::X11WindowSystem live{server.display()};
  x11::X11WindowSystem user{server.display()};
  asio::io_context context;
  Workers workers;
  std::shared_ptr<Desktop> desktop;
  std::unique_ptr<WindowSystemWatcher> watcher;
  Uuid scene;
};

constexpr double kGoalSeconds = WindowMotion::duration + 0.1;

void MoveFiftyWindows(benchmark::State& state) {
  if (!bench::xvfbInstalled()) return state.SkipWithError("Xvfb is not installed");
  Bench bench(50);
  double offset = 40;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    bench.moveAll(offset);
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    offset = -offset;
  }
}
BENCHMARK(MoveFiftyWindows)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

void RestoreFiftyWindows(benchmark::State& state) {
  if (!bench::xvfbInstalled()) return state.SkipWithError("Xvfb is not installed");
  Bench bench(50);
  double total = 0;
  double floor = 0;
  for (auto _ : state) {
    // The floor, turn about with the restore: the same windows moved away
    // plainly and waited for.
    auto start = std::chrono::steady_clock::now();
    bench.moveAll(40);
    floor += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

    start = std::chrono::steady_clock::now();
    const std::optional<RestoreOutcome> outcome = bench.restore();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    state.SetIterationTime(seconds);
    total += seconds;
    if (!outcome || outcome->restored != 50) {
      state.SkipWithError("the restore did not place every window");
      break;
    }
  }
  const double iterations = static_cast<double>(state.iterations());
  state.counters["ratio_to_motion_plus_100ms"] = total / iterations / kGoalSeconds;
  state.counters["ratio_to_plain_moves"] = total / floor;
}
BENCHMARK(RestoreFiftyWindows)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

void SaveRestoreCycles(benchmark::State& state) {
  if (!bench::xvfbInstalled()) return state.SkipWithError("Xvfb is not installed");
  Bench bench(3);
  const auto cycles = state.range(0);
  for (auto _ : state) {
    std::size_t warm = 0;
    for (std::int64_t cycle = 0; cycle < cycles; ++cycle) {
      bench.record();
      if (!bench.restore()) {
        state.SkipWithError("a restore gave no result");
        return;
      }
      if (cycle == 49) warm = residentBytes();
    }
    state.counters["rss_ratio_to_after_50"] = static_cast<double>(residentBytes()) / static_cast<double>(warm);
    state.counters["rss_mib"] = static_cast<double>(residentBytes()) / (1024.0 * 1024.0);
  }
}
BENCHMARK(SaveRestoreCycles)->Arg(1000)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
}  // namespace kadrel::desktop

BENCHMARK_MAIN();
