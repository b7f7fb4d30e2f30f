/*
 * Builds an epoll descriptor over the X socket and a non-blocking eventfd, so one readable
 * descriptor covers both unread socket data and events libxcb has already pulled into memory.
 * collectQueued moves those in-memory events into queued_ and raises the eventfd once. drain
 * lowers the eventfd, hands out queued_ first, then hands out whatever libxcb can still deliver
 * without blocking.
 */
#include "x11/EventWatch.hpp"

#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

namespace kadrel::desktop::x11 {

EventWatch::EventWatch(Connection& connection) : connection_(connection) {
  epoll_ = ::epoll_create1(EPOLL_CLOEXEC);
  wakeup_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (epoll_ < 0 || wakeup_ < 0) {
    const int error = errno;
    if (epoll_ >= 0) ::close(epoll_);
    if (wakeup_ >= 0) ::close(wakeup_);
    throw std::system_error(error, std::generic_category(), "cannot make the X event descriptor");
  }
  for (const int fd : {xcb_get_file_descriptor(connection.get()), wakeup_}) {
    epoll_event interest{};
    interest.events = EPOLLIN;
    interest.data.fd = fd;
    if (::epoll_ctl(epoll_, EPOLL_CTL_ADD, fd, &interest) != 0) {
      const int error = errno;
      ::close(epoll_);
      ::close(wakeup_);
      throw std::system_error(error, std::generic_category(), "cannot watch the X connection");
    }
  }
}

EventWatch::~EventWatch() {
  ::close(epoll_);
  ::close(wakeup_);
}

void EventWatch::collectQueued(bool pending) {
  while (xcb_generic_event_t* event = xcb_poll_for_queued_event(connection_.get())) queued_.emplace_back(event);
  // raised_ keeps the eventfd from being written again before drain reads it.
  if (!raised_ && (pending || !queued_.empty())) {
    const std::uint64_t one = 1;
    // Cannot fail short of a counter overflow; a failed raise only delays
    // the events to the next readable socket.
    [[maybe_unused]] const ssize_t written = ::write(wakeup_, &one, sizeof one);
    raised_ = true;
  }
}

void EventWatch::drain(const std::function<void(const xcb_generic_event_t&)>& handle) {
  std::uint64_t count = 0;
  // Reading an eventfd resets its counter to 0, so epoll stops reporting it until the next raise.
  [[maybe_unused]] const ssize_t read = ::read(wakeup_, &count, sizeof count);  // clear it; EAGAIN when not raised
  raised_ = false;
  for (;;) {
    Reply<xcb_generic_event_t> event;
    // queued_ holds events taken off the socket earlier, so they go out before any still inside
    // libxcb, which keeps arrival order.
    if (!queued_.empty()) {
      event = std::move(queued_.front());
      queued_.pop_front();
    } else if (xcb_generic_event_t* next = xcb_poll_for_event(connection_.get())) {
      event.reset(next);
    } else {
      break;
    }
    handle(*event);
  }
  // The connection is checked only after the loop, so events read before it broke are still
  // handled.
  connection_.throwIfBroken();
}

}  // namespace kadrel::desktop::x11
