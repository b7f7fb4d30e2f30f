// How soon kadrel-desktop places the windows of applications it starts at a
// restore: the built application on a private X server (Xvfb and openbox)
// restores a scene of ten applications, none running, each of which shows its
// window 0.2 s after the one before (a shell waits, then runs an xterm of a
// class of its own). A thread of the benchmark's own watches the server and
// notes when each window appears and when it stands at its saved frame.
//
// Counters: for the first window to appear, the milliseconds from appearing
// to placed (the goal: at most 100 ms, and well before the last window
// appears); the worst of all ten; when the first was placed and the last
// appeared, from the restore's request; how many were placed; how long the
// restore took.
//
// Without Xvfb on PATH the benchmark is skipped.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <kadrel/SceneStore.hpp>
#include <kadrel/desktop/testing/ClientWindow.hpp>
#include <kadrel/desktop/testing/XServer.hpp>
#include <kadrel/testing/TemporaryHome.hpp>

#include "DesktopProcess.hpp"
#include "XvfbInstalled.hpp"
#include "common/DesktopPaths.hpp"
#include "x11/X11WindowSystem.hpp"

namespace kadrel::desktop {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr int kApplications = 10;
constexpr double kStagger = 0.2;  // seconds between one application's window and the next

std::string title(int i) { return "relaunch-" + std::to_string(i); }

// When each window appeared and when it stood at its saved frame.
struct Seen {
  std::optional<Clock::time_point> appeared;
  std::optional<Clock::time_point> placed;
};

void FirstWindowPlacedAfterAppearing(benchmark::State& state) {
  if (!bench::xvfbInstalled()) {
    state.SkipWithError("Xvfb is not installed");
    return;
  }
  for (auto _ : state) {
    kadrel::testing::TemporaryHome home;
    testing::XServer server;
    x11::X11WindowSystem view{server.display()};

    // The size an xterm of this geometry gets, so the saved frames are ones
    // it can take.
    const std::vector<std::string> geometry{"-geometry", "40x6+1500+800"};
    Rect size;
    {
      const testing::Launched probe = server.open({.executable = "xterm",
                                                   .geometry = "40x6+1500+800",
                                                   .title = "probe",
                                                   .arguments = {"-e", "sleep", "600"}});
      for (const WindowInfo& window : view.windows()) {
        if (window.id == probe.window) size = window.frame;
      }
      server.stop(probe.pid);
    }

    Scene scene{Uuid::random(), "Ten", Date::now(), view.displays(), {}, std::nullopt, std::nullopt};
    for (int i = 0; i < kApplications; ++i) {
      const std::string name = "Relaunch" + std::to_string(i);
      SavedWindow saved(Uuid::random(), name, name, std::nullopt, title(i), "KADREL-LEFT",
                        Rect{60.0 + (i % 5) * 360, 100.0 + (i / 5) * 450, size.width, size.height});
      saved.launch = WindowLaunch{
          std::nullopt,
          std::vector<std::string>{"sh", "-c",
                                   "sleep " + std::to_string(kStagger * i) + "; exec xterm -class " + name +
                                       " -title " + title(i) + " -geometry 40x6+1500+800 -e sleep 600"},
          std::nullopt};
      scene.windows.push_back(std::move(saved));
    }
    std::filesystem::create_directories(paths::scenesFolder());
    SceneStore(paths::scenesFolder()).save({scene});
    const testing::DesktopProcess app(server.display());

    std::map<std::string, Seen> seen;
    std::atomic<bool> watching = true;
    std::thread watcher([&] {
      x11::X11WindowSystem eyes{server.display()};
      while (watching) {
        eyes.dispatchPending([](Change) {});
        const Clock::time_point now = Clock::now();
        for (const WindowInfo& window : eyes.windows()) {
          for (const SavedWindow& saved : scene.windows) {
            if (window.title != saved.title) continue;
            Seen& s = seen[saved.title];
            if (!s.appeared) s.appeared = now;
            if (!s.placed && Scene::layoutMatches({window.frame}, {saved.frame}, 1.0)) s.placed = now;
          }
        }
        std::this_thread::sleep_for(1ms);
      }
    });
    const Clock::time_point asked = Clock::now();
    const LocalCommandResponse response =
        app.command(LocalCommandRequest(Uuid::random(), LocalCommand::restore, scene.id));
    const Clock::time_point answered = Clock::now();
    std::this_thread::sleep_for(100ms);
    watching = false;
    watcher.join();

    const auto ms = [](Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); };
    std::optional<Clock::time_point> firstAppeared, lastAppeared, firstPlaced;
    double firstLag = -1, worstLag = 0;
    int placed = 0;
    for (const auto& [name, s] : seen) {
      if (!s.appeared) continue;
      if (!lastAppeared || *s.appeared > *lastAppeared) lastAppeared = s.appeared;
      if (!s.placed) continue;
      ++placed;
      worstLag = std::max(worstLag, ms(*s.placed - *s.appeared));
      if (!firstAppeared || *s.appeared < *firstAppeared) {
        firstAppeared = s.appeared;
        firstPlaced = s.placed;
        firstLag = ms(*s.placed - *s.appeared);
      }
    }
    state.SetIterationTime(std::chrono::duration<double>(answered - asked).count());
    state.counters["first_appeared_to_placed_ms"] = firstLag;
    state.counters["worst_appeared_to_placed_ms"] = worstLag;
    state.counters["first_placed_ms"] = firstPlaced ? ms(*firstPlaced - asked) : -1;
    state.counters["last_appeared_ms"] = lastAppeared ? ms(*lastAppeared - asked) : -1;
    state.counters["placed"] = placed;
    state.counters["restored"] = response.outcome ? static_cast<double>(response.outcome->restored) : -1;
    state.counters["restore_ms"] = ms(answered - asked);
  }
}
BENCHMARK(FirstWindowPlacedAfterAppearing)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace kadrel::desktop
BENCHMARK_MAIN();
