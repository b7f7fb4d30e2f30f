#pragma once
// One connection to an X display: the screen it talks about, the EWMH atoms
// and the few others this layer uses, and small helpers for replies and
// properties. Used from one thread.
//
// Errors: connecting and every later check (`throwIfBroken`) throw
// std::system_error in `connectionCategory()`, whose code is libxcb's reason
// (XCB_CONN_ERROR, XCB_CONN_CLOSED_PARSE_ERR, ...) and whose message names
// the display.

#include <xcb/xcb.h>
#include <xcb/xcb_ewmh.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

namespace kadrel::desktop::x11 {

const std::error_category& connectionCategory();

struct FreeReply {
  void operator()(void* reply) const { std::free(reply); }
};
// A reply (or error) libxcb allocated.
template <typename T>
using Reply = std::unique_ptr<T, FreeReply>;

// Atoms outside the EWMH set that xcb-ewmh interns.
struct Atoms {
  xcb_atom_t utf8String = XCB_NONE;
  xcb_atom_t wmState = XCB_NONE;
  xcb_atom_t wmChangeState = XCB_NONE;
  xcb_atom_t wmWindowRole = XCB_NONE;
  xcb_atom_t rootPixmap = XCB_NONE;      // _XROOTPMAP_ID
  xcb_atom_t esetrootPixmap = XCB_NONE;  // ESETROOT_PMAP_ID
  xcb_atom_t wallpapers = XCB_NONE;      // _KADREL_WALLPAPERS, our record of the pictures shown
};

class Connection {
 public:
  // Connects to `display`, or to $DISPLAY when it is empty.
  explicit Connection(const std::string& display);
  ~Connection();
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  xcb_connection_t* get() const { return connection_; }
  // The display name as given (empty for $DISPLAY).
  const std::string& displayName() const { return displayName_; }
  int screenNumber() const { return screenNumber_; }
  const xcb_screen_t& screen() const { return *screen_; }
  xcb_window_t root() const { return screen_->root; }
  xcb_ewmh_connection_t& ewmh() { return ewmh_; }
  const xcb_ewmh_connection_t& ewmh() const { return ewmh_; }
  const Atoms& atoms() const { return atoms_; }

  // Throws when the connection has broken (the server went away, a protocol
  // error of libxcb's own).
  void throwIfBroken() const;

  // Sends a window property request; the reply is read with `property`.
  xcb_get_property_cookie_t requestProperty(xcb_window_t window, xcb_atom_t property, xcb_atom_t type,
                                            std::uint32_t longLength = 1024);
  Reply<xcb_get_property_reply_t> property(xcb_get_property_cookie_t cookie);

  // Waits until the server has handled everything sent so far.
  void sync();

 private:
  std::string displayName_;
  xcb_connection_t* connection_ = nullptr;
  int screenNumber_ = 0;
  const xcb_screen_t* screen_ = nullptr;
  xcb_ewmh_connection_t ewmh_{};
  bool ewmhReady_ = false;
  Atoms atoms_;
};

// The 32-bit values of a property reply (none when absent or not format 32).
std::vector<std::uint32_t> cardinals(const xcb_get_property_reply_t* reply);
// The bytes of a property reply (empty when absent or not format 8).
std::string bytes(const xcb_get_property_reply_t* reply);

}  // namespace kadrel::desktop::x11
