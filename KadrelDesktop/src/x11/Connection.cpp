/*
 * Opens a connection to an X display, walks to the screen libxcb chose, and interns the EWMH atoms
 * and seven more. Any broken connection libxcb reports becomes a std::system_error in the x11
 * category. The constructor sends every intern request before it reads any reply, so the atoms
 * cost about one round trip. Afterwards callers pair requestProperty with property to fetch window
 * properties, read the values with cardinals or bytes, and call sync or throwIfBroken to surface a
 * connection that has failed.
 */
#include "x11/Connection.hpp"

#include <cstring>
#include <utility>

namespace kadrel::desktop::x11 {
namespace {

class ConnectionCategory final : public std::error_category {
 public:
  const char* name() const noexcept override { return "x11"; }
  // Maps libxcb's connection error codes to text; a code not listed still yields a message that
  // carries its number.
  std::string message(int code) const override {
    switch (code) {
      case XCB_CONN_ERROR: return "the X connection failed or was closed";
      case XCB_CONN_CLOSED_EXT_NOTSUPPORTED: return "the X server lacks a required extension";
      case XCB_CONN_CLOSED_MEM_INSUFFICIENT: return "out of memory talking to the X server";
      case XCB_CONN_CLOSED_REQ_LEN_EXCEED: return "an X request was too long for the server";
      case XCB_CONN_CLOSED_PARSE_ERR: return "the X display name is malformed";
      case XCB_CONN_CLOSED_INVALID_SCREEN: return "the X display has no such screen";
      case XCB_CONN_CLOSED_FDPASSING_FAILED: return "passing a file descriptor to the X server failed";
      default: return "X connection error " + std::to_string(code);
    }
  }
};

// Names the display for error messages. An empty name means xcb_connect used $DISPLAY, so the
// message shows that variable's value or says that it is unset.
std::string describe(const std::string& display) {
  if (!display.empty()) return "X display \"" + display + "\"";
  const char* fromEnvironment = std::getenv("DISPLAY");
  return fromEnvironment != nullptr ? "X display \"" + std::string(fromEnvironment) + "\" ($DISPLAY)"
                                    : "X display (DISPLAY is not set)";
}

// Blocks for the reply of one intern request; a missing reply gives XCB_NONE instead of throwing.
xcb_atom_t intern(xcb_connection_t* connection, xcb_intern_atom_cookie_t cookie) {
  Reply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(connection, cookie, nullptr));
  return reply ? reply->atom : XCB_NONE;
}

}  // namespace

const std::error_category& connectionCategory() {
  static const ConnectionCategory category;
  return category;
}

Connection::Connection(const std::string& display) : displayName_(display) {
  // xcb_connect hands back a connection object even when it fails, which is why the error path
  // still calls xcb_disconnect before throwing.
  connection_ = xcb_connect(display.empty() ? nullptr : display.c_str(), &screenNumber_);
  if (const int error = xcb_connection_has_error(connection_)) {
    xcb_disconnect(connection_);
    throw std::system_error(error, connectionCategory(), "cannot connect to the " + describe(display));
  }
  xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection_));
  // Steps to the screen number parsed from the display name. If the server has one screen and the
  // name asks for screen 1, the single step leaves rem at 0 and the constructor throws.
  for (int i = 0; i < screenNumber_ && screens.rem > 0; ++i) xcb_screen_next(&screens);
  if (screens.rem == 0) {
    xcb_disconnect(connection_);
    throw std::system_error(XCB_CONN_CLOSED_INVALID_SCREEN, connectionCategory(), describe(display));
  }
  screen_ = screens.data;

  // The EWMH cookies and the seven plain intern requests are all in flight before the first reply
  // is read below.
  xcb_intern_atom_cookie_t* ewmhCookies = xcb_ewmh_init_atoms(connection_, &ewmh_);
  const auto request = [&](const char* name) {
    return xcb_intern_atom(connection_, 0, static_cast<std::uint16_t>(std::strlen(name)), name);
  };
  const auto utf8 = request("UTF8_STRING");
  const auto wmState = request("WM_STATE");
  const auto wmChangeState = request("WM_CHANGE_STATE");
  const auto role = request("WM_WINDOW_ROLE");
  const auto rootPixmap = request("_XROOTPMAP_ID");
  const auto esetroot = request("ESETROOT_PMAP_ID");
  const auto wallpapers = request("_KADREL_WALLPAPERS");
  ewmhReady_ = xcb_ewmh_init_atoms_replies(&ewmh_, ewmhCookies, nullptr) != 0;
  atoms_ = {intern(connection_, utf8),      intern(connection_, wmState),    intern(connection_, wmChangeState),
            intern(connection_, role),      intern(connection_, rootPixmap), intern(connection_, esetroot),
            intern(connection_, wallpapers)};
  // The connection's own error code is preferred, with XCB_CONN_ERROR as the fallback, so the
  // thrown code is never 0.
  if (!ewmhReady_) {
    const int error = xcb_connection_has_error(connection_);
    xcb_disconnect(connection_);
    throw std::system_error(error != 0 ? error : XCB_CONN_ERROR, connectionCategory(),
                            "cannot read the window manager atoms of the " + describe(display));
  }
  throwIfBroken();
}

Connection::~Connection() {
  // The EWMH state is wiped only when xcb_ewmh_init_atoms_replies succeeded.
  if (ewmhReady_) xcb_ewmh_connection_wipe(&ewmh_);
  xcb_disconnect(connection_);
}

void Connection::throwIfBroken() const {
  if (const int error = xcb_connection_has_error(connection_)) {
    throw std::system_error(error, connectionCategory(), "lost the " + describe(displayName_));
  }
}

xcb_get_property_cookie_t Connection::requestProperty(xcb_window_t window, xcb_atom_t property, xcb_atom_t type,
                                                      std::uint32_t longLength) {
  return xcb_get_property(connection_, 0, window, property, type, 0, longLength);
}

Reply<xcb_get_property_reply_t> Connection::property(xcb_get_property_cookie_t cookie) {
  return Reply<xcb_get_property_reply_t>(xcb_get_property_reply(connection_, cookie, nullptr));
}

void Connection::sync() {
  // GetInputFocus is a cheap request that has a reply. The server handles requests in order, so
  // receiving this reply means everything sent earlier has been processed.
  Reply<xcb_get_input_focus_reply_t>(xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
  throwIfBroken();
}

std::vector<std::uint32_t> cardinals(const xcb_get_property_reply_t* reply) {
  if (reply == nullptr || reply->format != 32) return {};
  const auto* values = static_cast<const std::uint32_t*>(xcb_get_property_value(reply));
  // The reported length is in bytes, so three 32-bit values (12 bytes) give three entries.
  return {values, values + xcb_get_property_value_length(reply) / 4};
}

std::string bytes(const xcb_get_property_reply_t* reply) {
  if (reply == nullptr || reply->format != 8) return {};
  // Format-8 data is not NUL-terminated, so the string is built from the reply's byte length.
  return {static_cast<const char*>(xcb_get_property_value(reply)),
          static_cast<std::size_t>(xcb_get_property_value_length(reply))};
}

}  // namespace kadrel::desktop::x11
