// The X11 window system's reads on a busy desktop: Xvfb and openbox with 300
// or 500 windows (all made on one connection of the benchmark's own).
//
// Windows/N, Displays/N: one `windows()` or `displays()` call, turn about with
// one round trip to the server (the baseline); counter `over_round_trip`.
// MoveAll/N: one animation frame, a `moveResize` of every window and a
// flush, turn about with the same round trip; counter `over_round_trip`.
// TitleFlood/N: another program retitles one window 1,000 times a second for
// two seconds while this process dispatches the events and, after each
// change, reads the windows and displays (as the application's look does);
// counter `core_share`, the CPU time of the dispatching thread over the wall
// time (1 is a whole core), and `server_core_share`, the X server's.
//
// Each runs with 20 (the smoke run), 300 and 500 windows. Without Xvfb on
// PATH every benchmark is skipped.

#include <benchmark/benchmark.h>
#include <poll.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <kadrel/desktop/testing/XServer.hpp>

#include "TurnAbout.hpp"
#include "XvfbInstalled.hpp"
#include "x11/X11WindowSystem.hpp"

namespace kadrel::desktop {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

xcb_atom_t atom(xcb_connection_t* c, const char* name) {
  std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> reply(
      xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr),
      &std::free);
  return reply ? reply->atom : XCB_NONE;
}

void roundTrip(xcb_connection_t* c) { std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr)); }

double seconds(Clock::time_point since) { return std::chrono::duration<double>(Clock::now() - since).count(); }

// The CPU time of this process's child named `name` (the X server: every
// request the window system sends costs it work too).
double childCpuSeconds(const std::string& name) {
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    std::ifstream stat(entry.path() / "stat");
    std::string pid, comm, state;
    long parent = 0;
    if (!(stat >> pid >> comm >> state >> parent) || parent != ::getpid() || comm != "(" + name + ")") continue;
    std::string field;
    for (int i = 5; i < 14; ++i) stat >> field;  // up to utime, the 14th field
    double user = 0, system = 0;
    stat >> user >> system;
    return (user + system) / static_cast<double>(::sysconf(_SC_CLK_TCK));
  }
  return 0;
}

double threadCpuSeconds() {
  timespec now{};
  ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// A desktop of `count` managed windows, made once per count and kept for
// every benchmark of that count (openbox takes a while to manage 500).
class Desktop {
 public:
  explicit Desktop(int count) : server_({.windowManager = true}) {
    c_ = xcb_connect(server_.display().c_str(), nullptr);
    if (xcb_connection_has_error(c_)) throw std::runtime_error("cannot connect to " + server_.display());
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c_)).data;
    netName_ = atom(c_, "_NET_WM_NAME");
    utf8_ = atom(c_, "UTF8_STRING");
    for (int i = 0; i < count; ++i) {
      const xcb_window_t window = xcb_generate_id(c_);
      const std::int16_t x = static_cast<std::int16_t>(20 + (i % 20) * 180);
      const std::int16_t y = static_cast<std::int16_t>(40 + (i / 20) * 35);
      xcb_create_window(c_, XCB_COPY_FROM_PARENT, window, screen->root, x, y, 160, 100, 0,
                        XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, 0, nullptr);
      const std::string title = "bench-" + std::to_string(i);
      xcb_change_property(c_, XCB_PROP_MODE_REPLACE, window, netName_, utf8_, 8, title.size(), title.data());
      const char wmClass[] = "bench\0Bench";
      xcb_change_property(c_, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8, sizeof wmClass,
                          wmClass);
      xcb_map_window(c_, window);
      windows_.push_back(window);
    }
    xcb_flush(c_);
    system_ = std::make_unique<x11::X11WindowSystem>(server_.display());
    const auto deadline = Clock::now() + 120s;
    while (system_->windows().size() < static_cast<std::size_t>(count)) {
      if (Clock::now() > deadline) throw std::runtime_error("openbox did not manage every window");
      std::this_thread::sleep_for(50ms);
    }
    system_->dispatchPending([](Change) {});
  }
  ~Desktop() { xcb_disconnect(c_); }

  // One server at a time: the desktop of the last count asked for.
  static Desktop& of(int count) {
    static std::unique_ptr<Desktop> desktop;
    if (!desktop || static_cast<int>(desktop->windows_.size()) != count) {
      desktop.reset();
      desktop = std::make_unique<Desktop>(count);
    }
    return *desktop;
  }

  testing::XServer server_;
  xcb_connection_t* c_ = nullptr;
  xcb_atom_t netName_ = XCB_NONE;
  xcb_atom_t utf8_ = XCB_NONE;
  std::vector<xcb_window_t> windows_;
  std::unique_ptr<x11::X11WindowSystem> system_;
};

template <class Call>
void besideRoundTrip(benchmark::State& state, Call call) {
  if (!bench::xvfbInstalled()) return state.SkipWithError("Xvfb is not installed");
  Desktop& desktop = Desktop::of(static_cast<int>(state.range(0)));
  const bench::TurnAboutSeconds total = bench::turnAbout(
      state,
      [&] {
        const auto start = Clock::now();
        call(*desktop.system_);
        return seconds(start);
      },
      [&] {
        const auto start = Clock::now();
        roundTrip(desktop.c_);
        return seconds(start);
      });
  state.counters["over_round_trip"] = total.subject / total.baseline;
  // What the frame left behind is handled outside the timing.
  desktop.system_->dispatchPending([](Change) {});
}

void Windows(benchmark::State& state) {
  besideRoundTrip(state, [](WindowSystem& system) { benchmark::DoNotOptimize(system.windows()); });
}

void Displays(benchmark::State& state) {
  besideRoundTrip(state, [](WindowSystem& system) { benchmark::DoNotOptimize(system.displays()); });
}

void MoveAll(benchmark::State& state) {
  std::vector<WindowInfo> windows;
  double offset = 4;
  besideRoundTrip(state, [&](WindowSystem& system) {
    if (windows.empty()) windows = system.windows();
    offset = -offset;
    for (const WindowInfo& window : windows) {
      system.moveResize(window.id,
                        {window.frame.x + offset, window.frame.y + offset, window.frame.width, window.frame.height});
    }
    system.dispatchPending([](Change) {});  // sends the moves
    // What the loop does between frames: take in the events that came.
    system.dispatchPending([](Change) {});
  });
}

void TitleFlood(benchmark::State& state) {
  if (!bench::xvfbInstalled()) return state.SkipWithError("Xvfb is not installed");
  Desktop& desktop = Desktop::of(static_cast<int>(state.range(0)));
  WindowSystem& system = *desktop.system_;
  for (auto _ : state) {
    std::atomic<bool> done = false;
    std::thread renamer([&] {
      xcb_connection_t* c = xcb_connect(desktop.server_.display().c_str(), nullptr);
      const xcb_window_t window = desktop.windows_.front();
      auto next = Clock::now();
      for (int i = 0; i < 2000; ++i) {
        const std::string title = "renamed " + std::to_string(i);
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, desktop.netName_, desktop.utf8_, 8, title.size(),
                            title.data());
        xcb_flush(c);
        next += 1ms;
        std::this_thread::sleep_until(next);
      }
      roundTrip(c);
      xcb_disconnect(c);
      done = true;
    });
    const auto start = Clock::now();
    const double cpuStart = threadCpuSeconds();
    const double serverStart = childCpuSeconds("Xvfb");
    std::int64_t looks = 0;
    while (!done) {
      pollfd entry{system.fileDescriptor(), POLLIN, 0};
      if (::poll(&entry, 1, 50) <= 0) continue;
      system.dispatchPending([&](Change) {
        benchmark::DoNotOptimize(system.windows());
        benchmark::DoNotOptimize(system.displays());
        ++looks;
      });
    }
    const double wall = seconds(start);
    const double cpu = threadCpuSeconds() - cpuStart;
    const double server = childCpuSeconds("Xvfb") - serverStart;
    renamer.join();
    state.SetIterationTime(wall);
    state.counters["core_share"] = cpu / wall;
    state.counters["server_core_share"] = server / wall;
    state.counters["looks"] = static_cast<double>(looks);
  }
}

// All benchmarks of one desktop size run together, so each size is set up
// once; 20 windows is the smoke run's size.
void registerAll() {
  for (const int count : {20, 300, 500}) {
    benchmark::RegisterBenchmark("Windows", Windows)->Arg(count)->UseManualTime()->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("Displays", Displays)->Arg(count)->UseManualTime()->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("MoveAll", MoveAll)->Arg(count)->UseManualTime()->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("TitleFlood", TitleFlood)
        ->Arg(count)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond)
        ->Iterations(1);
  }
}

}  // namespace
}  // namespace kadrel::desktop

int main(int argc, char** argv) {
  kadrel::desktop::registerAll();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
