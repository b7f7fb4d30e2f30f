#pragma once
// Turns the X events of one connection into what changed for the
// application. It selects, on the root, structure and property events (and
// RandR's screen and output notifications), and on each managed window its
// property and structure events; windows listed later are picked up when the
// client list changes. Short-lived override-redirect windows (menus,
// tooltips) are not the application's business and change nothing.
//
// Readiness: libxcb reads events off the socket while it waits for replies,
// and keeps them queued where the socket no longer shows them. So the
// descriptor the application watches is an epoll set holding the socket and
// an eventfd that `collectQueued` raises when it finds queued events; every
// call that waits for replies ends with `collectQueued`. (Linux: epoll and
// eventfd.)

#include <deque>
#include <unordered_set>
#include <vector>

#include "x11/Connection.hpp"

namespace kadrel::desktop::x11 {

class EventWatch {
 public:
  struct Changes {
    bool windows = false;
    bool displays = false;
    std::vector<xcb_window_t> newExtents;  // windows whose _NET_FRAME_EXTENTS changed
  };

  // `randr` says whether the server has RandR (its events are selected then).
  // Throws std::system_error when the descriptors cannot be made.
  EventWatch(Connection& connection, bool randr);
  ~EventWatch();
  EventWatch(const EventWatch&) = delete;
  EventWatch& operator=(const EventWatch&) = delete;

  // Readable when events wait, whether on the socket or already read.
  int descriptor() const { return epoll_; }

  // Moves events libxcb has already read into our queue and makes the
  // descriptor readable when there are any.
  void collectQueued();

  // Selects the per-window events on `windows` not watched yet.
  void watch(const std::vector<xcb_window_t>& windows);

  // Handles every waiting event without blocking and clears the
  // descriptor. Throws std::system_error when the connection has broken.
  Changes drain();

 private:
  void handle(const xcb_generic_event_t& event, Changes& changes);
  bool windowProperty(xcb_atom_t atom) const;

  Connection& connection_;
  bool randr_ = false;
  std::uint8_t randrBase_ = 0;
  std::unordered_set<xcb_window_t> watched_;
  std::deque<Reply<xcb_generic_event_t>> queued_;
  int epoll_ = -1;
  int wakeup_ = -1;  // eventfd, raised while `queued_` holds events
};

}  // namespace kadrel::desktop::x11
