#pragma once

// What the benchmarks of the built kadrel-desktop share: a private X server
// (Xvfb and openbox) crowded with windows, the application running on it as a
// user runs it, and a client asking for its status every 5 ms over the command
// socket while the benchmark's thread has it do something.

#include <benchmark/benchmark.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <kadrel/desktop/testing/ClientWindow.hpp>
#include <kadrel/desktop/testing/XServer.hpp>
#include <kadrel/testing/TemporaryHome.hpp>

#include "DesktopProcess.hpp"
#include "x11/X11WindowSystem.hpp"

namespace kadrel::desktop::bench {

// The windows of a crowd: how many, their size, and whether each shows a page
// of its own (lines of text-like marks on a light ground, as a terminal or an
// editor does) rather than a plain colour.
struct CrowdOptions {
  int count = 0;
  int width = 90;
  int height = 60;
  bool drawn = false;
};

// Top-level windows of one client connection (the server's client limit is
// far below 500 connections), each with its own title, laid out in a grid
// across the screen (overlapping when they are large); they live as long as
// the object. A drawn window's page is its background pixmap, so the server
// paints it again whenever needed and the client runs no event loop.
class WindowCrowd {
 public:
  WindowCrowd(const testing::XServer& server, const CrowdOptions& options) {
    connection_ = xcb_connect(server.display().c_str(), nullptr);
    if (xcb_connection_has_error(connection_)) throw std::runtime_error("cannot connect to " + server.display());
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data;
    const xcb_atom_t utf8 = testing::atom(connection_, "UTF8_STRING");
    const xcb_atom_t netName = testing::atom(connection_, "_NET_WM_NAME");
    const std::string wmClass = std::string("crowd") + '\0' + "Crowd" + '\0';
    const int columns = 36;
    for (int i = 0; i < options.count; ++i) {
      const xcb_window_t window = xcb_generate_id(connection_);
      const auto x = static_cast<std::int16_t>(10 + (i % columns) * 105);
      const auto y = static_cast<std::int16_t>(40 + (i / columns) % 12 * 85);
      const auto width = static_cast<std::uint16_t>(options.width);
      const auto height = static_cast<std::uint16_t>(options.height);
      if (options.drawn) {
        const xcb_pixmap_t page = drawPage(*screen, width, height, static_cast<std::uint32_t>(i));
        xcb_create_window(connection_, XCB_COPY_FROM_PARENT, window, screen->root, x, y, width, height, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, XCB_CW_BACK_PIXMAP, &page);
        xcb_free_pixmap(connection_, page);  // the window keeps it
      } else {
        const std::uint32_t values[] = {0x336699u + static_cast<std::uint32_t>(i) * 97u};
        xcb_create_window(connection_, XCB_COPY_FROM_PARENT, window, screen->root, x, y, width, height, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, XCB_CW_BACK_PIXEL, values);
      }
      const std::string title = "crowd " + std::to_string(i);
      xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, window, netName, utf8, 8,
                          static_cast<std::uint32_t>(title.size()), title.data());
      xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8,
                          static_cast<std::uint32_t>(wmClass.size()), wmClass.data());
      const std::uint32_t hints[18] = {1 | 2 | 4 | 8, static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y),
                                       width, height};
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
  // A page of `seed`'s own: a tinted ground, a coloured band along the top,
  // and lines of words whose marks vary in width and height, so its picture
  // costs what a real window's does to scale and compress.
  xcb_pixmap_t drawPage(const xcb_screen_t& screen, std::uint16_t width, std::uint16_t height, std::uint32_t seed) {
    std::uint32_t state = seed * 2654435761u + 1;
    const auto next = [&](std::uint32_t below) {
      state = state * 1664525u + 1013904223u;
      return (state >> 8) % below;
    };
    const xcb_pixmap_t page = xcb_generate_id(connection_);
    xcb_create_pixmap(connection_, screen.root_depth, page, screen.root, width, height);
    const xcb_gcontext_t gc = xcb_generate_id(connection_);
    xcb_create_gc(connection_, gc, page, 0, nullptr);
    const auto fill = [&](std::uint32_t colour, const std::vector<xcb_rectangle_t>& rectangles) {
      xcb_change_gc(connection_, gc, XCB_GC_FOREGROUND, &colour);
      xcb_poly_fill_rectangle(connection_, page, gc, static_cast<std::uint32_t>(rectangles.size()), rectangles.data());
    };
    fill(0xF0F0E8u - (seed % 16) * 0x010101u, {{0, 0, width, height}});
    fill(0x204080u + seed * 0x0A0703u % 0x606060u, {{0, 0, width, 24}});
    std::vector<xcb_rectangle_t> marks;
    for (int top = 32; top + 12 < height; top += 16) {
      const int end = 8 + static_cast<int>(next(static_cast<std::uint32_t>(width - 16)));
      for (int left = 8; left < end;) {
        for (std::uint32_t letters = 2 + next(8); letters > 0 && left < end; --letters) {
          const auto wide = static_cast<std::uint16_t>(3 + next(5));
          const auto tall = static_cast<std::uint16_t>(6 + next(5));
          marks.push_back({static_cast<std::int16_t>(left), static_cast<std::int16_t>(top + 11 - tall), wide, tall});
          left += wide + 2;
        }
        left += 7;
      }
      if (marks.size() > 4000) {
        fill(0x202020u, marks);
        marks.clear();
      }
    }
    fill(0x202020u, marks);
    xcb_free_gc(connection_, gc);
    return page;
  }

  xcb_connection_t* connection_ = nullptr;
};

// A private home, a server with the crowd's windows managed, and
// kadrel-desktop running on it.
class Stage {
 public:
  explicit Stage(const CrowdOptions& options) : crowd(server, options) {
    using namespace std::chrono_literals;
    if (!testing::waitUntil([&] { return static_cast<int>(user.windows().size()) >= options.count; }, 60s)) {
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
    std::this_thread::sleep_for(std::chrono::seconds(1));
  }

  kadrel::testing::TemporaryHome home;
  testing::XServer server;
  WindowCrowd crowd;
  x11::X11WindowSystem user{server.display()};
  std::optional<testing::DesktopProcess> app;
};

// Asks for the status every 5 ms while `operation` runs, and reports the
// answers' latencies at the median, the 99th percentile and the maximum in
// milliseconds, how many answers there were and how many failed, and how long
// the operation took (also the iteration's time).
template <class Operation>
void measureStatusDuring(benchmark::State& state, const testing::DesktopProcess& app, Operation operation) {
  using Clock = std::chrono::steady_clock;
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
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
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

}  // namespace kadrel::desktop::bench
