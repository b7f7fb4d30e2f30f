/*
 * Tests for a running EWMH window manager by following _NET_SUPPORTING_WM_CHECK from the root to
 * the window it names and back to that window's own property. A second function repeats that test
 * until a deadline passes.
 */
#include "x11/ManagerCheck.hpp"

#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace kadrel::desktop::x11 {

bool ewmhManagerRuns(Connection& connection) {
  const xcb_atom_t check = connection.ewmh()._NET_SUPPORTING_WM_CHECK;
  const std::vector<std::uint32_t> named =
      cardinals(connection.property(connection.requestProperty(connection.root(), check, XCB_ATOM_WINDOW, 1)).get());
  // No property on the root means no manager has announced itself.
  if (named.empty()) return false;
  // A window that is gone answers with an error, so no reply.
  const std::vector<std::uint32_t> itself =
      cardinals(connection.property(connection.requestProperty(named.front(), check, XCB_ATOM_WINDOW, 1)).get());
  // Only the first value of each property is compared; a window whose property names some other
  // window also fails.
  return !itself.empty() && itself.front() == named.front();
}

void awaitEwmhManager(Connection& connection, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!ewmhManagerRuns(connection)) {
    // A lost connection throws its own error instead of the missing-manager one.
    connection.throwIfBroken();
    // The deadline is tested after asking, so a limit of zero still asks once.
    if (std::chrono::steady_clock::now() >= deadline) {
      const std::string display = connection.displayName().empty() ? "this X display" : connection.displayName();
      throw std::runtime_error("Kadrel needs a window manager supporting EWMH, and none runs on " + display +
                               ": start one (openbox, xfwm4, metacity, fluxbox, icewm, ...), then start "
                               "kadrel-desktop again.");
    }
    // Polls every 100 ms, so a 5 s limit asks about 50 times.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
}

}  // namespace kadrel::desktop::x11
