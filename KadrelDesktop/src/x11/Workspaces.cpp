/*
 * Reads the EWMH desktops from the root window and turns the raw _NET_DESKTOP_NAMES bytes into
 * names. All three property requests go out before any reply is awaited, so the three replies cost
 * one round trip.
 */
#include "x11/Workspaces.hpp"

#include <algorithm>

#include "text/Text.hpp"

namespace kadrel::desktop::x11 {

std::vector<std::string> desktopNames(std::string_view value) {
  std::vector<std::string> names;
  while (!value.empty()) {
    // find gives npos when no NUL is left, and the clamp turns that into the size, so an
    // unterminated last name is taken whole; for "A\0B" the first pass gives end 1 and "A", the
    // second gives end 1 and "B".
    const std::size_t end = std::min(value.find('\0'), value.size());
    names.push_back(kadrel::text::validUtf8(value.substr(0, end)));
    // The +1 skips the NUL. The clamp to the size ends the loop after an unterminated last name. A
    // trailing NUL adds no empty name, but "A\0\0B" gives "A", "" and "B".
    value.remove_prefix(std::min(end + 1, value.size()));
  }
  return names;
}

Workspaces readWorkspaces(Connection& connection) {
  xcb_ewmh_connection_t& ewmh = connection.ewmh();
  const xcb_window_t root = connection.root();
  const auto count = connection.requestProperty(root, ewmh._NET_NUMBER_OF_DESKTOPS, XCB_ATOM_CARDINAL, 1);
  const auto current = connection.requestProperty(root, ewmh._NET_CURRENT_DESKTOP, XCB_ATOM_CARDINAL, 1);
  const auto names = connection.requestProperty(root, ewmh._NET_DESKTOP_NAMES, connection.atoms().utf8String, 16'384);
  Workspaces workspaces;
  // A missing or empty reply leaves the count as Workspaces sets it by default; the current
  // desktop below is treated the same way.
  if (const std::vector<std::uint32_t> values = cardinals(connection.property(count).get()); !values.empty()) {
    workspaces.count = values.front();
  }
  if (const std::vector<std::uint32_t> values = cardinals(connection.property(current).get()); !values.empty()) {
    workspaces.current = values.front();
  }
  workspaces.names = desktopNames(bytes(connection.property(names).get()));
  return workspaces;
}

}  // namespace kadrel::desktop::x11
