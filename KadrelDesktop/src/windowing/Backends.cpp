/*
 * Maps a session's window-system name to the code that connects to it. `backends` holds one entry
 * per window system built in, and `openWindowSystem` calls the `open` of the entry whose `system`
 * equals `Session::system`. When none matches, including when none is built in, it throws
 * not_supported.
 */
#include "windowing/Backends.hpp"

#include <string_view>
#include <system_error>
#include <vector>

#if KADREL_DESKTOP_X11
#include "x11/X11WindowSystem.hpp"
#endif

namespace kadrel::desktop {
namespace {

struct Backend {
  std::string_view system;  // `Session::system`
  std::unique_ptr<WindowSystem> (*open)(const Session& session);
};

template <typename System>
std::unique_ptr<WindowSystem> connect(const Session& session) {
  // Constructs the backend from the session's address alone.
  return std::make_unique<System>(session.address);
}

// One line per window system.
const std::vector<Backend>& backends() {
  // Built on first use; empty when no window system is compiled in.
  static const std::vector<Backend> registered {
#if KADREL_DESKTOP_X11
    {"x11", &connect<x11::X11WindowSystem>},
#endif
  };
  return registered;
}

}  // namespace

std::unique_ptr<WindowSystem> openWindowSystem(const Session& session) {
  for (const Backend& backend : backends()) {
    if (backend.system == session.system) return backend.open(session);
  }
  throw std::system_error(std::make_error_code(std::errc::not_supported),
                          "This kadrel-desktop was built without the " + session.system + " window system");
}

}  // namespace kadrel::desktop
