#include "x11/EventWatch.hpp"

#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <unistd.h>
#include <xcb/randr.h>

#include <cerrno>
#include <cstdint>

#include "x11/Windows.hpp"

namespace kadrel::desktop::x11 {

EventWatch::EventWatch(Connection& connection, bool randr) : connection_(connection), randr_(randr) {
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
  xcb_connection_t* c = connection.get();
  const std::uint32_t rootEvents =
      XCB_EVENT_MASK_STRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_PROPERTY_CHANGE;
  xcb_change_window_attributes(c, connection.root(), XCB_CW_EVENT_MASK, &rootEvents);
  if (randr_) {
    randrBase_ = xcb_get_extension_data(c, &xcb_randr_id)->first_event;
    xcb_randr_select_input(c, connection.root(),
                           XCB_RANDR_NOTIFY_MASK_SCREEN_CHANGE | XCB_RANDR_NOTIFY_MASK_CRTC_CHANGE |
                               XCB_RANDR_NOTIFY_MASK_OUTPUT_CHANGE | XCB_RANDR_NOTIFY_MASK_RESOURCE_CHANGE);
  }
  watch(clientStacking(connection));
}

void EventWatch::watch(const std::vector<xcb_window_t>& windows) {
  const std::uint32_t events = XCB_EVENT_MASK_STRUCTURE_NOTIFY | XCB_EVENT_MASK_PROPERTY_CHANGE;
  for (xcb_window_t window : windows) {
    // Selecting input on a window that has just closed only yields an error
    // event, which `drain` ignores.
    if (watched_.insert(window).second) {
      xcb_change_window_attributes(connection_.get(), window, XCB_CW_EVENT_MASK, &events);
    }
  }
}

EventWatch::~EventWatch() {
  ::close(epoll_);
  ::close(wakeup_);
}

void EventWatch::collectQueued() {
  const bool wasEmpty = queued_.empty();
  while (xcb_generic_event_t* event = xcb_poll_for_queued_event(connection_.get())) queued_.emplace_back(event);
  if (wasEmpty && !queued_.empty()) {
    const std::uint64_t one = 1;
    // Cannot fail short of a counter overflow; a failed raise only delays
    // the events to the next readable socket.
    [[maybe_unused]] const ssize_t written = ::write(wakeup_, &one, sizeof one);
  }
}

EventWatch::Changes EventWatch::drain() {
  std::uint64_t count = 0;
  [[maybe_unused]] const ssize_t read = ::read(wakeup_, &count, sizeof count);  // clear it; EAGAIN when not raised
  Changes changes;
  // Handling may send requests and wait for replies (a new client list),
  // which queues more events: keep going until both sources are empty.
  for (;;) {
    Reply<xcb_generic_event_t> event;
    if (!queued_.empty()) {
      event = std::move(queued_.front());
      queued_.pop_front();
    } else if (xcb_generic_event_t* next = xcb_poll_for_event(connection_.get())) {
      event.reset(next);
    } else {
      break;
    }
    handle(*event, changes);
  }
  connection_.throwIfBroken();
  return changes;
}

bool EventWatch::windowProperty(xcb_atom_t atom) const {
  const xcb_ewmh_connection_t& ewmh = connection_.ewmh();
  const Atoms& atoms = connection_.atoms();
  return atom == ewmh._NET_WM_NAME || atom == XCB_ATOM_WM_NAME || atom == ewmh._NET_WM_STATE || atom == atoms.wmState ||
         atom == ewmh._NET_FRAME_EXTENTS || atom == XCB_ATOM_WM_CLASS || atom == atoms.wmWindowRole ||
         atom == ewmh._NET_WM_PID || atom == ewmh._NET_WM_WINDOW_TYPE;
}

void EventWatch::handle(const xcb_generic_event_t& event, Changes& changes) {
  const xcb_ewmh_connection_t& ewmh = connection_.ewmh();
  const xcb_window_t root = connection_.root();
  const std::uint8_t type = event.response_type & 0x7F;  // the top bit marks events sent by clients
  if (randr_ && (type == randrBase_ + XCB_RANDR_SCREEN_CHANGE_NOTIFY || type == randrBase_ + XCB_RANDR_NOTIFY)) {
    changes.displays = true;
    return;
  }
  switch (type) {
    case 0:  // an error about a window that has gone: nothing to report
      return;
    case XCB_PROPERTY_NOTIFY: {
      const auto& e = reinterpret_cast<const xcb_property_notify_event_t&>(event);
      if (e.window == root) {
        if (e.atom == ewmh._NET_CLIENT_LIST || e.atom == ewmh._NET_CLIENT_LIST_STACKING) {
          changes.windows = true;
          // Docks come and go through the client list too, with their struts.
          changes.displays = changes.displays || e.atom == ewmh._NET_CLIENT_LIST;
          watch(clientStacking(connection_));
        } else if (e.atom == ewmh._NET_WORKAREA || e.atom == ewmh._NET_CURRENT_DESKTOP) {
          changes.displays = true;
        }
      } else if (e.atom == ewmh._NET_WM_STRUT_PARTIAL || e.atom == ewmh._NET_WM_STRUT) {
        changes.displays = true;
      } else if (windowProperty(e.atom)) {
        changes.windows = true;
        if (e.atom == ewmh._NET_FRAME_EXTENTS) changes.newExtents.push_back(e.window);
      }
      return;
    }
    case XCB_CONFIGURE_NOTIFY: {
      const auto& e = reinterpret_cast<const xcb_configure_notify_event_t&>(event);
      if (e.window == root) {
        changes.displays = true;  // the screen itself changed (also when monitors are redefined)
      } else if (!e.override_redirect) {
        changes.windows = true;
      }
      return;
    }
    case XCB_MAP_NOTIFY:
      if (!reinterpret_cast<const xcb_map_notify_event_t&>(event).override_redirect) changes.windows = true;
      return;
    case XCB_DESTROY_NOTIFY: {
      const auto& e = reinterpret_cast<const xcb_destroy_notify_event_t&>(event);
      // Ids are reused: a new window with this id must be selected afresh.
      if (watched_.erase(e.window) > 0) changes.windows = true;
      return;
    }
    case XCB_UNMAP_NOTIFY:
    case XCB_REPARENT_NOTIFY:
    case XCB_GRAVITY_NOTIFY: changes.windows = true; return;
    default: return;
  }
}

}  // namespace kadrel::desktop::x11
