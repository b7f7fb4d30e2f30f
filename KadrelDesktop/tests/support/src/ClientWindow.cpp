/*
 * Makes a top-level window on a connection separate from the fixture's, as another program would,
 * and waits for the window manager to adopt it. The constructor creates the window with a
 * background pixel, writes its identity, type and strut properties, maps and flushes it, then uses
 * waitUntil to poll the root's _NET_CLIENT_LIST through clientList until the window appears. atom
 * interns each property name on demand. The window lives exactly as long as the connection.
 */
#include "kadrel/desktop/testing/ClientWindow.hpp"

#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <thread>
#include <vector>

namespace kadrel::desktop::testing {

std::uint32_t atom(xcb_connection_t* connection, const char* name) {
  // Passing 0 as only_if_exists creates the atom when missing; a null reply means the request
  // failed, and the reply is released with std::free.
  std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> reply(
      xcb_intern_atom_reply(
          connection, xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr),
      &std::free);
  if (!reply) throw std::runtime_error(std::string("cannot intern ") + name);
  return reply->atom;
}

namespace {

std::vector<std::uint32_t> clientList(xcb_connection_t* connection, xcb_window_t root) {
  std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)> reply(
      xcb_get_property_reply(
          connection,
          xcb_get_property(connection, 0, root, atom(connection, "_NET_CLIENT_LIST"), XCB_ATOM_WINDOW, 0, 65536),
          nullptr),
      &std::free);
  // An unset list (no manager yet) or a non-32-bit property gives an empty list; the value length
  // is in bytes, hence the division by 4.
  if (!reply || reply->format != 32) return {};
  const auto* values = static_cast<const std::uint32_t*>(xcb_get_property_value(reply.get()));
  return {values, values + xcb_get_property_value_length(reply.get()) / 4};
}

}  // namespace

ClientWindow::ClientWindow(const XServer& server, const Options& options, std::chrono::milliseconds limit) {
  connection_ = xcb_connect(server.display().c_str(), nullptr);
  // xcb_connect returns a connection in an error state rather than null, so it is still
  // disconnected before throwing.
  if (xcb_connection_has_error(connection_)) {
    xcb_disconnect(connection_);
    throw std::runtime_error("ClientWindow: cannot connect to " + server.display());
  }
  const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data;
  window_ = xcb_generate_id(connection_);
  // Values must follow the mask's bit order: XCB_CW_BACK_PIXEL comes before XCB_CW_EVENT_MASK.
  const std::uint32_t values[] = {options.colour, XCB_EVENT_MASK_EXPOSURE};
  xcb_create_window(connection_, XCB_COPY_FROM_PARENT, window_, screen->root, static_cast<std::int16_t>(options.x),
                    static_cast<std::int16_t>(options.y), static_cast<std::uint16_t>(options.width),
                    static_cast<std::uint16_t>(options.height), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual,
                    XCB_CW_BACK_PIXEL | XCB_CW_EVENT_MASK, values);

  const auto text = [&](xcb_atom_t property, xcb_atom_t type, const std::string& value) {
    xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, window_, property, type, 8,
                        static_cast<std::uint32_t>(value.size()), value.data());
  };
  const auto words = [&](const char* property, xcb_atom_t type, const std::uint32_t* data, std::uint32_t count) {
    xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, window_, atom(connection_, property), type, 32, count,
                        data);
  };
  if (!options.title.empty()) {
    text(atom(connection_, "_NET_WM_NAME"), atom(connection_, "UTF8_STRING"), options.title);
    text(XCB_ATOM_WM_NAME, atom(connection_, "UTF8_STRING"), options.title);
  }
  // WM_CLASS holds two NUL-terminated strings, e.g. "kadrel-test\0KadrelTest\0", 23 bytes with the
  // defaults.
  text(XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, options.instance + '\0' + options.className + '\0');
  if (options.role) text(atom(connection_, "WM_WINDOW_ROLE"), XCB_ATOM_STRING, *options.role);
  if (options.pid) words("_NET_WM_PID", XCB_ATOM_CARDINAL, &*options.pid, 1);
  if (options.dock) {
    const xcb_atom_t dock = atom(connection_, "_NET_WM_WINDOW_TYPE_DOCK");
    words("_NET_WM_WINDOW_TYPE", XCB_ATOM_ATOM, &dock, 1);
  }
  if (options.strut) words("_NET_WM_STRUT_PARTIAL", XCB_ATOM_CARDINAL, options.strut->data(), 12);
  // Position as the user asked it, so the manager keeps it.
  const std::uint32_t hints[18] = {1 | 2 | 4 | 8, static_cast<std::uint32_t>(options.x),
                                   static_cast<std::uint32_t>(options.y), static_cast<std::uint32_t>(options.width),
                                   static_cast<std::uint32_t>(options.height)};
  // Eighteen 32-bit words of WM_SIZE_HINTS; flags 1|2|4|8 mark user and program position and size,
  // and every other field stays zero.
  xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, window_, XCB_ATOM_WM_NORMAL_HINTS, XCB_ATOM_WM_SIZE_HINTS, 32,
                      18, hints);
  xcb_map_window(connection_, window_);
  // Requests are buffered until flushed, so without this the manager would never see the map while
  // the loop polls.
  xcb_flush(connection_);

  if (!waitUntil(
          [&] {
            const auto clients = clientList(connection_, screen->root);
            return std::find(clients.begin(), clients.end(), window_) != clients.end();
          },
          limit)) {
    // A throwing constructor skips the destructor, so the connection, and the window with it, must
    // be closed here.
    xcb_disconnect(connection_);
    throw std::runtime_error("ClientWindow: the window manager did not list the window");
  }
}

// Closing the connection makes the server destroy the window, and the manager then drops it from
// its list.
ClientWindow::~ClientWindow() { xcb_disconnect(connection_); }

bool waitUntil(const std::function<bool()>& condition, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  for (;;) {
    // The condition is checked before the deadline, so even a zero limit tries once; a 25 ms limit
    // checks at about 0, 10, 20 and 30 ms.
    if (condition()) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

}  // namespace kadrel::desktop::testing
