#pragma once
// What this layer keeps of one managed client window, read from its
// properties and geometry a part at a time, so that an event re-reads only
// the part it concerns. Docks, panels and desktop windows are recorded for
// their struts but are not windows to arrange.
//
// What a WindowInfo holds, and where it comes from:
//   id          the client window (the one the application created)
//   pid         _NET_WM_PID, else the pid of the local X client that made
//               the window (X-Resource); 0 when neither says
//   bundleID    the WM_CLASS class (the instance when the class is empty);
//               Google Chrome's identity for the Chrome family's windows
//               (x11/ApplicationIdentity)
//   instance    the WM_CLASS instance
//   appName     the same class: X has no other name for people that every
//               program sets, and the class is the capitalised one ("XTerm");
//               the browser's own name for the Chrome family
//   identifier  WM_WINDOW_ROLE, when set
//   title       _NET_WM_NAME, else WM_NAME; always valid UTF-8
//   frame       the client's root position and size, widened by its border
//               and by _NET_FRAME_EXTENTS, in global coordinates
//   minimized   _NET_WM_STATE_HIDDEN, or an Iconic WM_STATE on a window of
//               the current desktop (managers make the windows of the
//               other desktops Iconic too; those are not minimised)
//   workspace   _NET_WM_DESKTOP (0xFFFFFFFF: every workspace), when set

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "windowing/WindowSystem.hpp"
#include "x11/Connection.hpp"
#include "x11/FrameGeometry.hpp"

namespace kadrel::desktop::x11 {

// _NET_WM_DESKTOP of a window shown on every desktop.
inline constexpr std::uint32_t kEveryDesktop = 0xFFFFFFFF;

struct WindowRecord {
  bool arranged = true;  // not a dock or desktop window (_NET_WM_WINDOW_TYPE)
  std::int32_t pid = 0;
  std::string bundleID;
  std::string appName;
  std::string instance;
  std::optional<std::string> identifier;
  std::string title;
  std::vector<std::uint32_t> states;  // _NET_WM_STATE atoms
  bool hidden = false;                // _NET_WM_STATE_HIDDEN
  bool iconic = false;                // WM_STATE Iconic
  FrameExtents extents;
  ClientGeometry client;
  std::vector<std::uint32_t> strutPartial;  // _NET_WM_STRUT_PARTIAL as set (12 values when valid)
  std::vector<std::uint32_t> strut;         // _NET_WM_STRUT as set (4 values when valid)
  std::optional<std::uint32_t> desktop;     // _NET_WM_DESKTOP

  friend bool operator==(const WindowRecord&, const WindowRecord&) = default;
};

// The parts of a record, each read as a whole; a mask of them says what to
// read.
enum WindowPart : unsigned {
  kTypePart = 1U << 0,
  kPidPart = 1U << 1,
  kClassPart = 1U << 2,
  kRolePart = 1U << 3,
  kTitlePart = 1U << 4,
  kStatePart = 1U << 5,
  kExtentsPart = 1U << 6,
  kGeometryPart = 1U << 7,
  kStrutPart = 1U << 8,
  kDesktopPart = 1U << 9,
  kAllParts = (1U << 10) - 1,
};

// The part that a change of `property` on a client window makes stale; 0
// when this layer does not keep the property.
unsigned partOf(const Connection& connection, xcb_atom_t property);

// Reads the listed parts of each window (window -> mask) into `records`,
// all in one round trip; a window missing from `records` is added. Gives the
// windows that have closed meanwhile, whose records are removed.
std::vector<xcb_window_t> readWindowParts(Connection& connection,
                                          const std::unordered_map<xcb_window_t, unsigned>& stale,
                                          std::unordered_map<xcb_window_t, WindowRecord>& records);

// The record as the application sees it; `origin` is the global origin in
// root pixels, `currentDesktop` the desktop shown.
WindowInfo windowInfo(xcb_window_t window, const WindowRecord& record, RootPoint origin, std::int64_t stackingIndex,
                      std::uint32_t currentDesktop);

}  // namespace kadrel::desktop::x11
