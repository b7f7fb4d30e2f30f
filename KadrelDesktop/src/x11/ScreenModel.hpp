#pragma once
// The displays and managed windows of one X screen as this connection's
// events have told them: read in full once, then kept by re-reading only
// what each batch of events made stale, in a round trip or two however many
// windows there are. Reading the model sends nothing.
//
// What is kept, and what makes it stale:
//   root _NET_CLIENT_LIST(_STACKING)        which windows there are, their order
//   root _NET_WORKAREA, _NET_CURRENT_DESKTOP  the work area, and which windows
//                                           are on the desktop shown
//   root ConfigureNotify, RandR notifies    the screen's size and its monitors
//   a client's property (see Windows.hpp)   that part of the client's record
//   a client's Configure, Map, Unmap, Reparent and Gravity notifies
//                                           its geometry and state
// A window manager moving a frame tells the client with a ConfigureNotify
// (ICCCM 4.1.5), so the clients' own events cover moves; the frames' events
// tell only how they are stacked (see StackingOrder.hpp), which is the order
// the windows are listed in.

#include <cstdint>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "x11/Connection.hpp"
#include "x11/MonitorLayout.hpp"
#include "x11/StackingOrder.hpp"
#include "x11/Windows.hpp"

namespace kadrel::desktop::x11 {

class ScreenModel {
 public:
  // What refreshing changed in the model.
  struct Changes {
    bool displays = false;
    bool windows = false;
    // The windows whose title changed; when `windows` holds and
    // `onlyRenamed` too, nothing else about the windows changed.
    std::vector<xcb_window_t> renamed;
    bool onlyRenamed = true;
    std::vector<xcb_window_t> newExtents;  // windows whose decorations changed

    // Adds what a later refresh changed, but for `newExtents`, which are
    // acted on as they are found.
    void add(const Changes& later);
  };

  // Selects the root's events (and RandR's when `monitors`) and reads the
  // whole screen.
  ScreenModel(Connection& connection, bool monitors);
  ScreenModel(const ScreenModel&) = delete;
  ScreenModel& operator=(const ScreenModel&) = delete;

  // Takes one event in; what it made stale is read by the next `refresh`.
  void note(const xcb_generic_event_t& event);
  // Re-reads what the events noted since the last refresh made stale.
  Changes refresh();

  const DisplayLayout& layout() const { return layout_; }
  // The windows to arrange, bottom to top.
  std::vector<WindowInfo> windows() const;
  // The record of a managed window; nothing for a window not managed (or
  // gone).
  const WindowRecord* find(xcb_window_t window) const;

 private:
  enum RootPart : unsigned { kLists = 1U << 0, kWorkArea = 1U << 1, kMonitors = 1U << 2, kAllRoot = (1U << 3) - 1 };

  void readRoot();
  void track(const std::vector<xcb_window_t>& listed);
  void forget(xcb_window_t window);
  DisplayLayout computeLayout() const;

  Connection& connection_;
  bool monitors_ = false;
  std::uint8_t randrBase_ = 0;

  unsigned staleRoot_ = kAllRoot;
  std::unordered_map<xcb_window_t, unsigned> stale_;
  bool forgotten_ = false;  // a window closed since the last refresh

  std::int64_t screenWidth_ = 0;
  std::int64_t screenHeight_ = 0;
  std::vector<MonitorRecord> monitorRecords_;
  std::vector<std::uint32_t> workAreas_;
  std::size_t currentDesktop_ = 0;
  std::vector<xcb_window_t> clients_;   // _NET_CLIENT_LIST: docks' struts count
  std::vector<xcb_window_t> stacking_;  // _NET_CLIENT_LIST_STACKING, bottom to top
  StackingOrder stackingOrder_;
  std::vector<xcb_window_t> ordered_;  // the windows of both lists as the server stacks them
  std::unordered_set<xcb_window_t> watched_;
  std::unordered_map<xcb_window_t, WindowRecord> records_;
  DisplayLayout layout_;
};

}  // namespace kadrel::desktop::x11
