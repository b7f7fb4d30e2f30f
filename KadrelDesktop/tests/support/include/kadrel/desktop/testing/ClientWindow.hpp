#pragma once
// A top-level window made by the test on a connection of its own, as another
// program would: a solid colour (the server paints it, no drawing needed),
// the usual identity properties, optionally a dock with a strut. The
// constructor maps it and waits until the window manager lists it; the
// destructor closes the connection, which destroys the window.
//
// Errors: std::runtime_error when the connection fails or the manager does
// not list the window within the limit.

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "kadrel/desktop/testing/XServer.hpp"

namespace kadrel::desktop::testing {

class ClientWindow {
 public:
  struct Options {
    int x = 100;
    int y = 100;
    int width = 400;
    int height = 300;
    std::uint32_t colour = 0xFF0000;  // 0xRRGGBB
    std::string title{};              // _NET_WM_NAME (UTF-8) and WM_NAME
    std::string instance = "kadrel-test";
    std::string className = "KadrelTest";
    std::optional<std::string> role{};
    std::optional<std::uint32_t> pid{};                    // _NET_WM_PID; none leaves it unset
    bool dock = false;                                     // _NET_WM_WINDOW_TYPE_DOCK
    std::optional<std::array<std::uint32_t, 12>> strut{};  // _NET_WM_STRUT_PARTIAL
  };

  ClientWindow(const XServer& server, const Options& options,
               std::chrono::milliseconds limit = std::chrono::seconds(10));
  ~ClientWindow();
  ClientWindow(const ClientWindow&) = delete;
  ClientWindow& operator=(const ClientWindow&) = delete;

  std::uint32_t id() const { return window_; }

 private:
  xcb_connection_t* connection_ = nullptr;
  std::uint32_t window_ = 0;
};

// The atom named `name` on `connection`, interned if new; throws
// std::runtime_error when the server does not answer.
std::uint32_t atom(xcb_connection_t* connection, const char* name);

// Calls `condition` until it holds or `limit` passes (every 10 ms); gives
// whether it held. For waiting on the window manager, which acts on its own
// time.
bool waitUntil(const std::function<bool()>& condition, std::chrono::milliseconds limit = std::chrono::seconds(5));

}  // namespace kadrel::desktop::testing
