#pragma once
// The readiness of one connection's events for the application's event loop.
//
// libxcb reads events off the socket while it waits for replies, and keeps
// them queued where the socket no longer shows them. So the descriptor the
// application watches is an epoll set holding the socket and an eventfd that
// `collectQueued` raises when it finds queued events (or is told that
// changes wait to be reported); every call that waits for replies ends with
// `collectQueued`. (Linux: epoll and eventfd.)

#include <deque>
#include <functional>

#include "x11/Connection.hpp"

namespace kadrel::desktop::x11 {

class EventWatch {
 public:
  // Throws std::system_error when the descriptors cannot be made.
  explicit EventWatch(Connection& connection);
  ~EventWatch();
  EventWatch(const EventWatch&) = delete;
  EventWatch& operator=(const EventWatch&) = delete;

  // Readable when events wait, whether on the socket or already read.
  int descriptor() const { return epoll_; }

  // Moves events libxcb has already read into our queue and makes the
  // descriptor readable when there are any, or when `pending` says the
  // caller holds changes it has not reported yet.
  void collectQueued(bool pending = false);

  // Hands every waiting event to `handle`, without blocking, and clears the
  // descriptor. Throws std::system_error when the connection has broken.
  void drain(const std::function<void(const xcb_generic_event_t&)>& handle);

 private:
  Connection& connection_;
  std::deque<Reply<xcb_generic_event_t>> queued_;
  int epoll_ = -1;
  int wakeup_ = -1;  // eventfd, raised while `queued_` holds events
  bool raised_ = false;
};

}  // namespace kadrel::desktop::x11
