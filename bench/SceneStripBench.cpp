// How soon the scene strip shows after its shortcut: the built
// kadrel-desktop on a private X server (Xvfb and openbox) with 20 scenes
// whose pictures are drawn already; each iteration presses Super+Alt+Space
// with xdotool and waits until the strip's window shows its painted ground
// (looking every 10 ms), then closes it with Escape. The baseline, turn
// about in the same loop, presses a chord of as many keys that nothing grabs
// and waits for the server to have it. The goal: the first frame within
// 100 ms of the shortcut.
//
// Counters: strip_ms and chord_ms (means), strip_over_chord_ms (the
// strip's own share), and idle_cpu_ms, the application's processor time
// over two seconds with the strip closed after use (the goal is zero:
// nothing polls).
//
// KADREL_STRIP_SCREENSHOT=FILE.png also writes a picture of the open strip.
// Without Xvfb on PATH every benchmark is skipped.

#include <benchmark/benchmark.h>
#include <cairo-xcb.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <kadrel/desktop/testing/ClientWindow.hpp>
#include <kadrel/desktop/testing/XServer.hpp>
#include <kadrel/desktop/testing/Xdotool.hpp>
#include <kadrel/testing/TemporaryHome.hpp>

#include "DesktopProcess.hpp"
#include "StripWindow.hpp"
#include "XvfbInstalled.hpp"

namespace kadrel::desktop {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr int kScenes = 20;
constexpr std::uint32_t kGround = 0x2b2d31;  // the strip's painted ground

// The application's processor time so far, in milliseconds.
double cpuMilliseconds(pid_t pid) {
  std::ifstream file("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  std::getline(file, line);
  std::istringstream fields(line.substr(line.rfind(')') + 2));
  std::string field;
  double ticks = 0;
  for (int index = 3; fields >> field; ++index) {
    if (index == 14 || index == 15) ticks += std::stod(field);  // utime, stime
  }
  return ticks * 1000.0 / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

void writeScreenshot(xcb_connection_t* connection, xcb_window_t root, const Rect& frame, const char* file) {
  const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
  xcb_visualtype_t* visual = nullptr;
  for (auto depth = xcb_screen_allowed_depths_iterator(screen); depth.rem > 0 && !visual; xcb_depth_next(&depth)) {
    for (auto type = xcb_depth_visuals_iterator(depth.data); type.rem > 0; xcb_visualtype_next(&type)) {
      if (type.data->visual_id == screen->root_visual) visual = type.data;
    }
  }
  cairo_surface_t* rootSurface =
      cairo_xcb_surface_create(connection, root, visual, screen->width_in_pixels, screen->height_in_pixels);
  // The strip with a margin of the desktop around it.
  const int margin = 24;
  const int width = static_cast<int>(frame.width) + 2 * margin;
  const int height = static_cast<int>(frame.height) + 2 * margin;
  cairo_surface_t* picture = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
  cairo_t* context = cairo_create(picture);
  cairo_set_source_surface(context, rootSurface, -(frame.x - margin), -(frame.y - margin));
  cairo_paint(context);
  cairo_destroy(context);
  cairo_surface_write_to_png(picture, file);
  cairo_surface_destroy(picture);
  cairo_surface_destroy(rootSurface);
}

// A private home, a server with a few X programs on both displays,
// kadrel-desktop on it, and 20 scenes of them with their pictures drawn.
class Stage {
 public:
  Stage() {
    ::setenv("XDG_STATE_HOME", (home.path() / "state").c_str(), 1);
    server.open({.executable = "xlogo", .geometry = "500x400+80+80", .title = "logo"});
    server.open({.executable = "xeyes", .geometry = "400x300+700+200", .title = "eyes"});
    server.open({.executable = "xclock", .geometry = "300x300+1300+500", .title = "clock"});
    server.open({.executable = "xterm", .geometry = "80x24+2000+100", .title = "terminal"});
    app.emplace(server.display());
    const std::vector<std::string> names{"Work",    "Review", "Evening", "Mail",   "Writing", "Music",  "Design",
                                         "Support", "Build",  "Reading", "Travel", "Budget",  "Photos", "Games",
                                         "Notes",   "Chat",   "Calls",   "Study",  "Plans",   "Archive"};
    for (int i = 0; i < kScenes; ++i) {
      const ManagementResponse created = app->manage(ManagementRequest::create(names[i % names.size()]));
      if (!created.ok) throw std::runtime_error(created.error.value_or("no scene"));
    }
    // One scene active, so the picture shows its mark.
    const LocalCommandResponse listed = app->command(LocalCommandRequest(Uuid::random(), LocalCommand::list));
    app->command(LocalCommandRequest(Uuid::random(), LocalCommand::select, listed.scenes->at(0).id));
    testing::waitUntil(
        [&] { return !app->command(LocalCommandRequest(Uuid::random(), LocalCommand::status)).status->busy; }, 10s);
    testing::xdotool(server, {"mousemove", "400", "400"});
    open();  // draws the pictures
    std::this_thread::sleep_for(1s);
    close();
  }
  ~Stage() { ::unsetenv("XDG_STATE_HOME"); }

  // Opens the strip and waits for its first frame; gives the frame.
  Rect open() {
    testing::typeKeys(server, {"super+alt+space"});
    std::optional<Rect> frame;
    if (!testing::waitUntil(
            [&] {
              frame = testing::shownStrip(server.connection(), server.root());
              return frame && testing::pixelAt(server.connection(), server.root(), static_cast<int>(frame->x) + 4,
                                               static_cast<int>(frame->y) + 4) == kGround;
            },
            10s)) {
      throw std::runtime_error("the strip did not show");
    }
    return *frame;
  }

  void close() {
    testing::typeKeys(server, {"Escape"});
    if (!testing::waitUntil([&] { return !testing::shownStrip(server.connection(), server.root()); }, 10s))
      throw std::runtime_error("the strip did not close");
  }

  kadrel::testing::TemporaryHome home;
  testing::XServer server;
  std::optional<testing::DesktopProcess> app;
};

double millisecondsSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Turn about: the baseline chord, then the strip's shortcut.
void StripFirstFrame(benchmark::State& state) {
  if (!bench::xvfbInstalled()) return state.SkipWithError("Xvfb is not installed");
  Stage stage;
  double chord = 0;
  double strip = 0;
  for (auto _ : state) {
    auto start = Clock::now();
    testing::typeKeys(stage.server, {"super+alt+F12"});
    stage.server.sync();
    chord += millisecondsSince(start);
    start = Clock::now();
    const Rect frame = stage.open();
    const double opened = millisecondsSince(start);
    strip += opened;
    state.SetIterationTime(opened / 1000);
    if (const char* file = std::getenv("KADREL_STRIP_SCREENSHOT")) {
      writeScreenshot(stage.server.connection(), stage.server.root(), frame, file);
    }
    stage.close();
  }
  const auto iterations = static_cast<double>(state.iterations());
  state.counters["strip_ms"] = strip / iterations;
  state.counters["chord_ms"] = chord / iterations;
  state.counters["strip_over_chord_ms"] = (strip - chord) / iterations;
  const double before = cpuMilliseconds(stage.app->pid());
  std::this_thread::sleep_for(2s);
  state.counters["idle_cpu_ms"] = cpuMilliseconds(stage.app->pid()) - before;
}
BENCHMARK(StripFirstFrame)->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace kadrel::desktop

BENCHMARK_MAIN();
