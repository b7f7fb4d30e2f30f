#include "windowing/Session.hpp"

#include <vector>

#if KADREL_DESKTOP_X11
#include "x11/X11Session.hpp"
#endif

namespace kadrel::desktop {
namespace {

using Finder = std::optional<Session> (*)(const std::optional<std::string>& address);

// One line per window system, in the order they are tried.
const std::vector<Finder>& finders() {
  static const std::vector<Finder> registered {
#if KADREL_DESKTOP_X11
    &x11::findSession,
#endif
  };
  return registered;
}

}  // namespace

std::optional<Session> findSession(const std::optional<std::string>& address) {
  for (const Finder find : finders()) {
    if (std::optional<Session> session = find(address)) return session;
  }
  return std::nullopt;
}

}  // namespace kadrel::desktop
