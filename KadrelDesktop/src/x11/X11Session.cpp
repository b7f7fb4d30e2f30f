/*
 * Turns an X display string into a session name by dropping the protocol prefix, a "unix" host and
 * the screen number. It builds the session from the given display, or else from $DISPLAY.
 */
#include "x11/X11Session.hpp"

#include <cstdlib>

namespace kadrel::desktop::x11 {

std::string sessionName(std::string_view display) {
  // "unix/:0" and "local/:0" become ":0".
  if (const std::size_t slash = display.find('/'); slash != std::string_view::npos) display.remove_prefix(slash + 1);
  std::string_view host;
  // The last colon splits the host from the display number, so a host that has colons of its own
  // keeps them.
  if (const std::size_t colon = display.rfind(':'); colon != std::string_view::npos) {
    host = display.substr(0, colon);
    display.remove_prefix(colon + 1);
  }
  if (host == "unix") host = {};
  if (const std::size_t dot = display.find('.'); dot != std::string_view::npos) display = display.substr(0, dot);
  return host.empty() ? std::string(display) : std::string(host) + ':' + std::string(display);
}

std::optional<Session> findSession(const std::optional<std::string>& display) {
  std::string address;
  if (display) {
    address = *display;
  } else if (const char* environment = std::getenv("DISPLAY")) {
    address = environment;
  }
  if (address.empty()) return std::nullopt;
  return Session{"x11", address, sessionName(address)};
}

}  // namespace kadrel::desktop::x11
