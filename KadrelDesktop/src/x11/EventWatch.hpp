#pragma once
// Turns the X events of one connection into what changed for the
// application. It selects, on the root, structure and property events (and
// RandR's screen and output notifications), and on each managed window its
// property and structure events; windows listed later are picked up when the
// client list changes. Short-lived override-redirect windows (menus,
// tooltips) are not the application's business and change nothing.

#include <unordered_set>
#include <vector>

#include "x11/Connection.hpp"

namespace kadrel::desktop::x11 {

class EventWatch {
 public:
  struct Changes {
    bool windows = false;
    bool displays = false;
  };

  // `randr` says whether the server has RandR (its events are selected then).
  EventWatch(Connection& connection, bool randr);

  // Selects the per-window events on `windows` not watched yet.
  void watch(const std::vector<xcb_window_t>& windows);

  // Handles every queued event without blocking. Throws std::system_error
  // when the connection has broken.
  Changes drain();

 private:
  void handle(const xcb_generic_event_t& event, Changes& changes);
  bool windowProperty(xcb_atom_t atom) const;

  Connection& connection_;
  bool randr_ = false;
  std::uint8_t randrBase_ = 0;
  std::unordered_set<xcb_window_t> watched_;
};

}  // namespace kadrel::desktop::x11
